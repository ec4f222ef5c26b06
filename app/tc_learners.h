// The learners of this computer. Each has a data folder of its own holding
// its history (and with it its settings, goals, weak spots and lessons); the
// exercises folder stays shared. The first learner's folder is the data
// folder itself, where the history has always been (nothing moves); the
// others are "learners/<generated name>" inside it. A learner's shown name
// is the text of the file "learner-name" in its folder: any text, never
// part of a path. Which learner was used last is the file "current-learner"
// of the data folder (the generated name; empty for the first).
#ifndef TC_LEARNERS_H
#define TC_LEARNERS_H

#include <QList>
#include <QString>

#include <optional>

struct TCLearner {
    QString id;     // the generated folder name; empty for the first learner
    QString name;   // as shown
    QString folder; // its data folder
};

// Why a name cannot be given to a learner (Ok when it can), and the
// message that says so.
enum class TCLearnerNameProblem { Ok, Empty, TooLong, Taken };
unsigned TCLearnerNameMessage(TCLearnerNameProblem problem);

class TCLearners
{
  public:
    // The learners of the data folder `dataDir` (which need not exist yet).
    explicit TCLearners(QString dataDir);

    // The first learner, then the others by name.
    QList<TCLearner> list() const;
    std::optional<TCLearner> byId(const QString &id) const;
    std::optional<TCLearner> byName(const QString &name) const;

    // Whether `name` (trimmed) can be given to a new learner, or (with
    // `self`, "" for the first learner) to that learner.
    TCLearnerNameProblem checkName(const QString &name,
                                   const std::optional<QString> &self = std::nullopt) const;

    // Makes a learner's folder under a new generated name and writes its
    // name; std::nullopt when the name cannot be used or the folder or file
    // cannot be made (nothing is left behind).
    std::optional<TCLearner> create(const QString &name);
    // Writes a learner's new name (the file replaced whole); false when the
    // name cannot be used or the file cannot be written.
    bool rename(const QString &id, const QString &name);

    // The learner used last (the first when none was recorded or it is
    // gone), and the record of it.
    TCLearner current() const;
    bool setCurrent(const QString &id);

    // Names are at most this many characters after trimming.
    static constexpr int kMaxNameLength = 100;

  private:
    QString folderOf(const QString &id) const;
    QString nameIn(const QString &folder, const QString &fallback) const;

    QString dataDir;
};

// The learner this computer used last, in the user data folder
// (TCUserDataDir); a learner with no folder when the platform reports none.
TCLearner TCCurrentLearner();

#endif
