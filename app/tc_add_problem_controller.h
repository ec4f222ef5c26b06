// TCAddProblemController: the add-exercises window.
//
// The learner picks one of their own categories (the exercise files of the
// learner's folder, "Wordloom/problems") or "Create a new category", then
// adds one exercise with an optional note and an optional reading (the kana
// romaji practice types for an exercise with kanji, written to the
// category's readings file NAME.readings.tsv), or imports every exercise of a
// text file (UTF-16 with a byte order mark, UTF-8, code page 932 or
// Shift_JIS). All writing goes through tc_problemset_append and
// tc_problemset_import; after every successful change the practice window's
// category list is rescanned through the owner.
//
// The practice controller creates this controller on first use and keeps
// it; the window is built once by the constructor, hidden when closed, and
// every showWindow() re-reads the folder.
//
// Invariants:
//  1. The pop-up holds one item per entry of `files`, in the same order,
//     followed by the single item "Create a new category"; item i refers to
//     files[i] when i < files.size(), else to a new category.
//  2. `nameField` is enabled exactly while the new-category item is
//     selected (or nothing is); while an existing category is selected it is
//     empty.
//  3. A new category's file is TCSafeFileName(name) + ".txt" directly inside
//     the learner's folder: the safe name holds no path separator, no NUL
//     and does not begin with ".", so it can neither leave the folder nor be
//     hidden.
//  4. A failure changes nothing on disk (the core's own import failures
//     part-way aside) and keeps the fields' contents.
#ifndef TC_ADD_PROBLEM_CONTROLLER_H
#define TC_ADD_PROBLEM_CONTROLLER_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TCController;

// The file name of a new category made from the learner's text: white space
// and line breaks trimmed at both ends (U+3000 included); every "/", "\",
// ":" and NUL replaced by "_"; then leading "." characters removed, and the
// start trimmed again, until it begins with neither (". .." gives ""). May
// be empty.
QString TCSafeFileName(const QString &name);

// The controls of the window, created once.
struct TCAddProblemWidgets {
    QWidget *window = nullptr; // top-level; its area is the content area
    QComboBox *genrePopup = nullptr;
    QLineEdit *nameField = nullptr, *problemField = nullptr, *noteField = nullptr;
    QLineEdit *readingField = nullptr; // optional, in kana: NAME.readings.tsv
    QLabel *hintLabel = nullptr, *readingHint = nullptr, *statusField = nullptr,
           *helpLabel = nullptr;
    QPushButton *addButton = nullptr, *importButton = nullptr, *folderButton = nullptr;
};

class TCAddProblemController : public QObject
{
    Q_OBJECT

  public:
    // Keeps `owner` (not owned; it must outlive this controller) and builds
    // the window, not shown yet.
    explicit TCAddProblemController(TCController *owner);
    ~TCAddProblemController() override;

    // Re-reads the folder (item 0 selected), clears the status line, centres
    // the window when it is not visible, brings it to the front and puts the
    // focus in the name field when it is enabled, else in the text field.
    void showWindow();

    // Rebuilds the category items and `files`; selects the item of
    // `preferredPath` when it is listed, else item 0; then genreChanged().
    void reloadFiles(const QString &preferredPath = QString());

    // Shows `text` in the status line, green when `ok`, red otherwise.
    void setStatus(const QString &text, bool ok);

    const TCAddProblemWidgets &widgets() const { return ui; }
    // Full path of the file of each category item, in pop-up order.
    const QStringList &categoryFiles() const { return files; }

    // Replaces where the learner's folder comes from (userProblemDir by
    // default); for tests of a platform that reports no such folder. An
    // empty function restores the default.
    void setProblemDirProvider(std::function<std::optional<QString>()> provider);

  public slots:
    void genreChanged();
    void add();
    void importFile();
    void openFolder();

  private:
    void buildWindow();
    std::optional<QString> problemDir() const;
    bool newCategorySelected() const;
    // The exercise exists: only its reading is written (status line).
    void saveReadingOnly(const QString &target, const QByteArray &text, const QString &reading);

    TCController *owner;
    std::unique_ptr<QWidget> window;
    TCAddProblemWidgets ui;
    QStringList files;
    std::function<std::optional<QString>()> dirProvider;
};

#endif
