#include "gui/printed_document.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QtTest>

using gui::PrintedDocument;

namespace {

// A page of 18 or so lines: a heading lands at every height of it as the filler grows.
const QSizeF PAGE(400, 300);

QString filler(int paragraphs)
{
    QString html;
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p>line %1</p>").arg(i);
    return html;
}

QString section()
{
    QString rows;
    for (int i = 0; i < 6; ++i)
        rows += QStringLiteral("<tr><td>row %1</td><td>%1</td></tr>").arg(i);
    return QStringLiteral("<h2>Heading</h2><p>received at 12:00</p><table border=\"1\">%1</table>"
                          "<p>after</p>")
        .arg(rows);
}

QTextBlock headingOf(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            return block;
    }
    return QTextBlock();
}

double top(const QTextDocument &document, const QTextBlock &block)
{
    return document.documentLayout()->blockBoundingRect(block).top();
}

// Where the first line of the block ends.
double firstLineBottom(const QTextDocument &document, const QTextBlock &block)
{
    const QTextLine line = block.layout()->lineAt(0);
    return top(document, block) + line.y() + line.height();
}

} // namespace

class TestPrintedDocument : public QObject
{
    Q_OBJECT
private slots:
    // Wherever the filler puts a heading, it ends up on the page of its note and the table's
    // third row; somewhere it had to move for that.
    void headingStaysWithWhatItHeads()
    {
        int moved = 0;
        for (int paragraphs = 0; paragraphs < 30; ++paragraphs) {
            QTextDocument document;
            document.setHtml(filler(paragraphs) + section());
            document.setPageSize(PAGE);
            const QTextBlock heading = headingOf(document);
            QVERIFY(heading.isValid());
            const QTextBlock content = PrintedDocument::contentAfter(heading);
            QCOMPARE(content.text(), QStringLiteral("row 2"));
            const bool parted =
                PrintedDocument::pageOf(document, top(document, heading))
                != PrintedDocument::pageOf(document, firstLineBottom(document, content));
            PrintedDocument::keepHeadingsWithContent(document);
            const int page = PrintedDocument::pageOf(document, top(document, heading));
            QVERIFY2(page == PrintedDocument::pageOf(document, firstLineBottom(document, content)),
                     qPrintable(QStringLiteral("after %1 paragraphs").arg(paragraphs)));
            // A heading that was not parted stays where it was.
            QCOMPARE(heading.blockFormat().pageBreakPolicy() != QTextFormat::PageBreak_Auto,
                     parted);
            moved += parted;
        }
        QVERIFY(moved > 0);
    }

    // A picture taller than what is left of the page goes to the next one with its heading; one
    // taller than a page leaves a heading at the top where it is, rather than an empty page.
    void headingOfAPicture_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("moved");
        QTest::newRow("fits a page") << 200 << true;
        QTest::newRow("taller than a page") << 500 << false;
    }
    void headingOfAPicture()
    {
        QFETCH(int, height);
        QFETCH(bool, moved);
        QTextDocument document;
        QImage picture(100, height, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("p.png")), picture);
        const QString head = moved ? filler(8) : QString();
        document.setHtml(head
                         + QStringLiteral("<h2>Charts</h2><p>received at 12:00</p>"
                                          "<p><img src=\"p.png\"/></p>"));
        document.setPageSize(PAGE);
        const QTextBlock heading = headingOf(document);
        PrintedDocument::keepHeadingsWithContent(document);
        QCOMPARE(heading.blockFormat().pageBreakPolicy() != QTextFormat::PageBreak_Auto, moved);
        QCOMPARE(PrintedDocument::pageOf(document, top(document, heading)), moved ? 1 : 0);
    }
};

QTEST_MAIN(TestPrintedDocument)
#include "tst_printed_document.moc"
