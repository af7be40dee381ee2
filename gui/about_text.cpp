/*
 * Builds the About box's rich text from build constants, the versions the libraries report at run
 * time and the settings path.
 */
#include "gui/about_text.h"

#include "app/build_commit.h"
#include "app/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>

#include <modbus.h>

namespace gui {

QString aboutText()
{
    const QString commit = QString::fromLatin1(app::BUILD_COMMIT);
    // These are variables exported by the library, not the header's macros, so they give the
    // version loaded at run time; qVersion() below does the same for Qt.
    const QString libmodbus = QStringLiteral("%1.%2.%3")
                                  .arg(libmodbus_version_major)
                                  .arg(libmodbus_version_minor)
                                  .arg(libmodbus_version_micro);
    // The context is spelled out in every call: lupdate only extracts literal arguments. The
    // path is the file the program really uses.
    const QStringList lines{
        QCoreApplication::translate("MainWindow", "<b>Версия</b>: %2")
            .arg(QString::fromLatin1(app::VERSION)),
        QCoreApplication::translate("MainWindow", "<b>Сборка</b>: %1")
            .arg(commit.isEmpty() ? QCoreApplication::translate(
                     "MainWindow", "неизвестна (собрано не из репозитория git)")
                                  : commit),
        QCoreApplication::translate("MainWindow", "<b>Qt</b>: %1")
            .arg(QString::fromLatin1(qVersion())),
        QCoreApplication::translate("MainWindow", "<b>libmodbus</b>: %1").arg(libmodbus),
        QCoreApplication::translate("MainWindow", "<b>Файл настроек</b>: %1")
            .arg(QDir::toNativeSeparators(QSettings().fileName()).toHtmlEscaped()),
    };
    // The lines are joined as HTML, which is why the path above is escaped: a folder named "a&b"
    // or "<x>" would otherwise be read as markup.
    return lines.join(QStringLiteral("<br>"));
}

} // namespace gui
