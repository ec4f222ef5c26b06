// The program's file dialogs: Qt's own (widget) dialog, whose size and date
// columns are written in the interface language's conventions. Qt's file
// model writes them with the system locale (the environment's: "3 Jan 2027"
// and "KiB" under LC_ALL=C), not with the default locale the program sets
// for its language; a proxy model rewrites those two columns with it (and a
// folder's type, which Qt's translations leave English), so the environment
// children inherit stays as it was.
#pragma once

#include <QFileDialog>

// A file dialog of `mode` starting at `start` (a folder, or a file path
// whose file is selected), with the name filters of `filter` ("*.txt *.TXT", several
// separated by ";;"; empty for none). Not shown; the caller owns it.
QFileDialog *TCMakeFilePanel(QWidget *parent, QFileDialog::AcceptMode mode, const QString &start,
                             const QString &filter);

// A file's size as the file dialogs write it in the interface language:
// "22.2 KB" (powers of 1024 with the units a desktop shows), not Qt's "KiB".
QString TCFileSizeText(qint64 bytes);

// Runs a panel made by TCMakeFilePanel modally: the chosen path, or the
// empty string when cancelled.
QString TCRunFilePanel(QFileDialog *panel);
