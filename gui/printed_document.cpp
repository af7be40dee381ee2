#include "gui/printed_document.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <memory>

namespace gui {

namespace {

constexpr double MARGIN_CM = 2.0;
constexpr double CM_PER_INCH = 2.54;
// The rows of a table that go with its heading: a heading above one row reads as a mistake.
constexpr int ROWS_WITH_HEADING = 3;

bool isHeading(const QTextBlock &block)
{
    return block.isValid() && block.blockFormat().headingLevel() > 0;
}

QTextTable *tableOf(const QTextBlock &block)
{
    return block.isValid() ? QTextCursor(block).currentTable() : nullptr;
}

bool hasImage(const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat())
            return true;
    }
    return false;
}

// Where the first line of `block` ends, in the document's coordinates.
double firstLineBottom(const QTextDocument &document, const QTextBlock &block)
{
    const QRectF rect = document.documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return rect.bottom();
    const QTextLine line = layout->lineAt(0);
    return rect.top() + line.y() + line.height();
}

} // namespace

int PrintedDocument::pageOf(const QTextDocument &document, double y)
{
    const double height = document.pageSize().height();
    return height > 0 ? int(std::floor(y / height)) : 0;
}

QTextBlock PrintedDocument::contentAfter(const QTextBlock &heading)
{
    QTextBlock next = heading.next();
    if (next.isValid() && !tableOf(next) && !isHeading(next) && next.layout()
        && next.layout()->lineCount() <= 1 && (tableOf(next.next()) || hasImage(next.next())))
        next = next.next();
    if (QTextTable *table = tableOf(next)) {
        const int row = std::min(ROWS_WITH_HEADING, table->rows()) - 1;
        return table->cellAt(row, 0).firstCursorPosition().block();
    }
    return next;
}

void PrintedDocument::keepHeadingsWithContent(QTextDocument &document)
{
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    const double pageHeight = document.pageSize().height();
    const double topMargin = document.rootFrame()->frameFormat().topMargin();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!isHeading(block))
            continue;
        const QTextBlock content = contentAfter(block);
        if (!content.isValid())
            continue;
        // Asked for afresh each time: each move lays out the rest of the document anew.
        const double top = layout->blockBoundingRect(block).top();
        const int page = pageOf(document, top);
        if (page == pageOf(document, firstLineBottom(document, content)))
            continue;
        // At the top of its page already: what it heads is longer than a page, and moving it
        // would only leave an empty page.
        if (top - page * pageHeight <= topMargin + 1)
            continue;
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).mergeBlockFormat(format);
    }
}

bool PrintedDocument::print(const QTextDocument &source, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Laid out in the screen's units, as on a screen, and drawn scaled onto the device: fonts,
    // borders and pictures keep the sizes they have in the window.
    const std::unique_ptr<QTextDocument> copy(source.clone());
    QTextDocument &document = *copy;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double screenDpi = screen ? screen->logicalDotsPerInchY() : 96;
    const double scale = device.logicalDpiY() / screenDpi;
    const double margin = MARGIN_CM / CM_PER_INCH * screenDpi;
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setMargin(margin);
    document.rootFrame()->setFrameFormat(frame);
    const QSizeF page(device.width() / scale, device.height() / scale);
    document.setPageSize(page);
    keepHeadingsWithContent(document);

    painter.scale(scale, scale);
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !device.newPage())
            return false;
        painter.save();
        painter.translate(0, -i * page.height());
        document.drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        painter.restore();
        // In the bottom margin, right-aligned with the text.
        const QRectF foot(margin, page.height() - margin, page.width() - 2 * margin, margin / 2);
        // In the screen's pixels, as the text is: a font in points would be scaled twice.
        QFont font = document.defaultFont();
        font.setPixelSize(qRound(font.pointSizeF() * screenDpi / 72));
        painter.setFont(font);
        painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                         tr("%1 / %2").arg(i + 1).arg(pages));
    }
    return painter.end();
}

} // namespace gui
