// The file dialogs' model: Qt's file system model seen through a proxy that
// writes the size and date columns with the default locale (the interface
// language's, set at start), everything else as Qt writes it.
#include "tc_file_panel.h"

#include "tc_message.h"
#include "tc_toolkit.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <memory>

namespace
{

// The columns of QFileSystemModel.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

} // namespace

QString TCFileSizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

namespace
{

class LocaleFileModel : public QIdentityProxyModel
{
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        if (index.column() == kSizeColumn && !files->isDir(source))
            return TCFileSizeText(files->size(source));
        // Qt's own translations leave a folder's type English.
        if (index.column() == kTypeColumn && files->isDir(source))
            return TCStr(TC_MSG_FILE_TYPE_FOLDER);
        if (index.column() == kDateColumn)
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt sizes the detail view's columns for short English texts ("mp3Folder"):
// a Japanese file type ("平文テキスト") was cut to "平…ト". Each listed
// folder widens the size, type and date columns to what they hold.
void fitColumnsWhenListed(QFileDialog *panel)
{
    auto *view = panel->findChild<QTreeView *>();
    if (!view || !view->model())
        return;
    const auto fit = [view] {
        for (int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
            // Only ever wider: Qt's starting width stays the least.
            const int before = view->header()->sectionSize(column);
            view->resizeColumnToContents(column);
            if (view->header()->sectionSize(column) < before)
                view->header()->resizeSection(column, before);
        }
    };
    // Rows arrive in batches after the folder is read; fit after each.
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, view, fit,
                     Qt::QueuedConnection);
}

} // namespace

QFileDialog *TCMakeFilePanel(QWidget *parent, QFileDialog::AcceptMode mode, const QString &start,
                             const QString &filter)
{
    const QFileInfo startInfo(start);
    const bool isFile = !start.isEmpty() && !startInfo.isDir();
    auto *panel = new QFileDialog(parent, QString(), isFile ? startInfo.absolutePath() : start);
    // The platform's own dialog (GTK's, a portal's) would write dates its own
    // way and takes no proxy.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setProxyModel(new LocaleFileModel(panel));
    fitColumnsWhenListed(panel);
    panel->setAcceptMode(mode);
    panel->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!filter.isEmpty())
        panel->setNameFilter(filter);
    if (isFile)
        panel->selectFile(startInfo.fileName());
    // Kept on the screen, its size and place remembered per screen (the
    // open and the save panel apart).
    TCKeepPlacement(panel, mode == QFileDialog::AcceptOpen ? QStringLiteral("open-panel")
                                                           : QStringLiteral("save-panel"));
    return panel;
}

QString TCRunFilePanel(QFileDialog *panel)
{
    std::unique_ptr<QFileDialog> owned(panel);
    if (panel->exec() != QDialog::Accepted)
        return QString();
    return panel->selectedFiles().value(0);
}
