/*
 * Asks the user for paths and keeps, in QSettings, one folder per kind of file. Both dialogs start
 * from folder() and pass an accepted path to remember(), so a cancelled one leaves the stored
 * folder alone. For saving, suffixes are read out of the filter texts, given to the dialog as its
 * default and applied once more by withSuffix() to the path it returns.
 */
#include "gui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace gui {

namespace {

const QString GROUP = QStringLiteral("file_dialogs");

// The suffixes a filter names: "Документ PDF (*.pdf *.PDF)" gives "pdf", "PDF".
QStringList suffixesOf(const QString &filter)
{
    // Captures what follows "*." up to a space, star or parenthesis: "*.tar.gz" gives "tar.gz",
    // while "*" and "*.*" give nothing.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s*()]+)"));
    QStringList suffixes;
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        suffixes << it.next().captured(1);
    return suffixes;
}

} // namespace

QString FileDialogs::withSuffix(const QString &path, const QString &filter,
                                const QStringList &filters)
{
    const QStringList added = suffixesOf(filter);
    if (path.isEmpty() || added.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    for (const QString &f : filters + QStringList{filter}) {
        for (const QString &suffix : suffixesOf(f)) {
            // Something must stand before the dot: ".pdf" has 4 characters, not more than 3 + 1,
            // so it counts as a bare name and becomes ".pdf.pdf".
            if (name.size() > suffix.size() + 1
                && name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
                return path;
        }
    }
    // An unknown ending is kept as part of the name: "report.v2" becomes "report.v2.pdf".
    return path + QLatin1Char('.') + added.first();
}

QString FileDialogs::folder(const QString &kind)
{
    QSettings settings;
    settings.beginGroup(GROUP);
    const QString kept = settings.value(kind, QString()).toString();
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void FileDialogs::remember(const QString &kind, const QString &path)
{
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(kind, QFileInfo(path).absolutePath());
}

QString FileDialogs::askSave(QWidget *parent, const QString &kind, const QString &caption,
                             const QString &fileName, const QStringList &filters,
                             QString *chosenFilter)
{
    // An absolute `fileName` is used as it is, since QDir::filePath() then ignores the kind's
    // folder.
    QFileDialog dialog(parent, caption, QDir(folder(kind)).filePath(fileName),
                       filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog itself adds the suffix where it can, so that it asks before replacing the file
    // of that name.
    dialog.setDefaultSuffix(suffixesOf(filters.value(0)).value(0));
    // The default set above fits the first filter only, so it has to follow the user's choice of
    // type.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString &filter) { dialog.setDefaultSuffix(suffixesOf(filter).value(0)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString filter = dialog.selectedNameFilter();
    // A path that already ends with a known suffix comes back unchanged, so the dialog's own
    // addition is not doubled.
    const QString path = withSuffix(dialog.selectedFiles().constFirst(), filter, filters);
    // Reached only on acceptance: after a cancel the caller's variable keeps its old value.
    if (chosenFilter)
        *chosenFilter = filter;
    remember(kind, path);
    return path;
}

QString FileDialogs::askOpen(QWidget *parent, const QString &kind, const QString &caption,
                             const QStringList &filters)
{
    const QString path = QFileDialog::getOpenFileName(parent, caption, folder(kind),
                                                      filters.join(QStringLiteral(";;")));
    if (!path.isEmpty())
        remember(kind, path);
    return path;
}

} // namespace gui
