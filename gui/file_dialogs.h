#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace gui {

// The program's file dialogs. Each kind of file ("recording", "report", ...) opens where the
// last file of its kind went, and a name typed without a suffix gets the one of the file type
// chosen, so that the file opens in the program it was saved for.
class FileDialogs
{
public:
    // The path to save to, empty when cancelled. `fileName` is offered in the kind's folder;
    // `chosenFilter`, when given, gets the filter of the type chosen.
    static QString askSave(QWidget *parent, const QString &kind, const QString &caption,
                           const QString &fileName, const QStringList &filters,
                           QString *chosenFilter = nullptr);
    // The path to open, empty when cancelled.
    static QString askOpen(QWidget *parent, const QString &kind, const QString &caption,
                           const QStringList &filters);

    // `path` with the first suffix of `filter` ("Документ PDF (*.pdf)") added, unless its name
    // already ends with a suffix that one of `filters` names (a type the user typed wins over
    // the one left chosen). A filter of "*" adds nothing.
    static QString withSuffix(const QString &path, const QString &filter,
                              const QStringList &filters);
    // The folder the kind's last file went to while it still exists, else the documents folder.
    static QString folder(const QString &kind);
    // Keeps the folder of `path` for the kind.
    static void remember(const QString &kind, const QString &path);
};

} // namespace gui
