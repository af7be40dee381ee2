#include "common/app_fixture.h"
#include "common/message_box_answerer.h"
#include "gui/file_dialogs.h"
#include "gui/recording_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString PDF = QStringLiteral("Документ PDF (*.pdf)");
const QString HTML = QStringLiteral("Страница HTML (*.html *.htm)");

// Runs `answer` on the file dialog that the next modal loop shows.
class FileDialogAnswerer : public QObject
{
public:
    explicit FileDialogAnswerer(std::function<void(QFileDialog &)> answer)
        : m_answer(std::move(answer))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_poll.stop();
            m_directory = dialog->directory().absolutePath();
            m_answer(*dialog);
        });
        m_poll.start(10);
    }
    QString directory() const { return m_directory; }

private:
    std::function<void(QFileDialog &)> m_answer;
    QTimer m_poll;
    QString m_directory;
};

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup() { m_fixture.reset(); }

    void withSuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("result");
        QTest::newRow("none typed") << "/tmp/report" << PDF << "/tmp/report.pdf";
        QTest::newRow("the chosen one typed") << "/tmp/report.pdf" << PDF << "/tmp/report.pdf";
        QTest::newRow("in capitals") << "/tmp/report.PDF" << PDF << "/tmp/report.PDF";
        QTest::newRow("another type typed") << "/tmp/report.htm" << PDF << "/tmp/report.htm";
        QTest::newRow("a suffix of no type") << "/tmp/v1.2" << HTML << "/tmp/v1.2.html";
        QTest::newRow("a dot in the folder")
            << "/tmp/a.pdf/report" << PDF << "/tmp/a.pdf/report.pdf";
        QTest::newRow("a name that is only the suffix") << "/tmp/.pdf" << PDF << "/tmp/.pdf.pdf";
        QTest::newRow("any file") << "/tmp/report"
                                  << "Все файлы (*)"
                                  << "/tmp/report";
    }
    void withSuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, chosen);
        QFETCH(QString, result);
        QCOMPARE(gui::FileDialogs::withSuffix(path, chosen, {PDF, HTML}), result);
    }

    // Each kind opens where its last file went, while that folder exists.
    void folderKeptPerKind()
    {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(gui::FileDialogs::folder(QStringLiteral("report")), documents);
        const QString reports = m_dir.filePath(QStringLiteral("reports"));
        QVERIFY(QDir().mkpath(reports));
        gui::FileDialogs::remember(QStringLiteral("report"), reports + QStringLiteral("/r.pdf"));
        QCOMPARE(gui::FileDialogs::folder(QStringLiteral("report")), reports);
        QCOMPARE(gui::FileDialogs::folder(QStringLiteral("recording")), documents);
        QVERIFY(QDir(reports).removeRecursively());
        QCOMPARE(gui::FileDialogs::folder(QStringLiteral("report")), documents);
    }

    // A name typed without a suffix, the second type chosen: the file gets that type's suffix,
    // and the next dialog of the kind opens in that folder.
    void saveDialogAddsTheChosenSuffix()
    {
        const QString folder = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        FileDialogAnswerer answerer([&folder](QFileDialog &dialog) {
            dialog.setDirectory(folder);
            // As a click in the type list: the combo box's signals tell the dialog (the text
            // one by name, as Qt's own dialog connects to it).
            auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QVERIFY(types);
            types->setCurrentIndex(1);
            emit types->activated(1);
            QMetaObject::invokeMethod(types, "activated", Q_ARG(QString, types->itemText(1)));
            dialog.selectFile(QStringLiteral("visit"));
            static_cast<QDialog &>(dialog).accept(); // QFileDialog's own, which reads the name
        });
        QString chosen;
        const QString path =
            gui::FileDialogs::askSave(nullptr, QStringLiteral("report"), QStringLiteral("Отчёт"),
                                      "rvt52-report", {PDF, HTML}, &chosen);
        QCOMPARE(path, QDir(folder).filePath(QStringLiteral("visit.html")));
        QCOMPARE(chosen, HTML);
        QCOMPARE(gui::FileDialogs::folder(QStringLiteral("report")), folder);

        FileDialogAnswerer second([](QFileDialog &dialog) { dialog.reject(); });
        QCOMPARE(gui::FileDialogs::askSave(nullptr, QStringLiteral("report"),
                                           QStringLiteral("Отчёт"), "rvt52-report", {PDF, HTML}),
                 QString());
        QCOMPARE(second.directory(), folder);
    }

    // The recording dialog keeps the rate chosen, offers the last folder again and gives a name
    // typed without one the .csv suffix.
    void recordingDialogKeepsItsChoices()
    {
        {
            gui::RecordingDialog dialog;
            QCOMPARE(dialog.intervalMs(), 100);
            QCOMPARE(dialog.findChild<QSpinBox *>("intervalSpinBox")->text(),
                     QStringLiteral("100 мс"));
            dialog.setIntervalMs(0);
            QCOMPARE(dialog.findChild<QSpinBox *>("intervalSpinBox")->text(),
                     QStringLiteral("каждый блок"));
            dialog.setPath(m_dir.filePath(QStringLiteral("site-a")));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.path(), m_dir.filePath(QStringLiteral("site-a.csv")));
        }
        gui::RecordingDialog next;
        QCOMPARE(next.intervalMs(), 0);
        QCOMPARE(QFileInfo(next.path()).absolutePath(), QDir(m_dir.path()).absolutePath());
        // An empty file name is not accepted.
        next.setPath(QString());
        next.accept();
        QCOMPARE(next.result(), int(QDialog::Rejected));
    }

    // The interval is typed as every number field takes it: a whole number of milliseconds, with
    // a point or a comma as the decimal separator whatever the language, or "каждый блок"; any
    // other text stays in the field and the dialog is not accepted.
    void recordingIntervalAsTyped_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("interval"); // -1: refused
        for (const char *locale : {"ru_RU", "en_US"}) {
            const auto row = [locale](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(locale, what)))
                       << QString::fromLatin1(locale);
            };
            row("whole") << "250" << 250;
            row("with its unit") << "250 мс" << 250;
            row("every block, by name") << "каждый блок" << 0;
            row("a fraction") << "2,5" << -1;
            row("a group separator") << "1,000" << -1;
            row("letters") << "fast" << -1;
            row("nothing") << "" << -1;
            row("above the range") << "99999999" << -1;
        }
    }
    void recordingIntervalAsTyped()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(int, interval);
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        gui::RecordingDialog dialog;
        dialog.setPath(m_dir.filePath(QStringLiteral("typed.csv")));
        dialog.show();
        auto *spin = dialog.findChild<QSpinBox *>("intervalSpinBox");
        QVERIFY(spin);
        auto *edit = spin->findChild<QLineEdit *>();
        edit->setText(typed); // the field's whole text, as typed, Cyrillic included
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        dialog.accept();
        if (interval >= 0) {
            QCOMPARE(answerer.count(), 0);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.intervalMs(), interval);
            QCOMPARE(gui::RecordingDialog::storedIntervalMs(), interval);
            return;
        }
        QCOMPARE(answerer.count(), 1);
        QVERIFY2(answerer.questions().first().text.startsWith(QStringLiteral("Интервал записи")),
                 qPrintable(answerer.questions().first().text));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(gui::RecordingDialog::storedIntervalMs(), 100); // the default, untouched
        QCOMPARE(spin->cleanText(), typed); // left as typed, not put back to the last value
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppFixture> m_fixture;
};

QTEST_APPLESS_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
