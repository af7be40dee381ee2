#pragma once
#include <QCoreApplication>

class QPagedPaintDevice;
class QTextBlock;
class QTextDocument;

namespace gui {

// A rich-text document printed page by page as a document reads: 2 cm margins, the page number
// at the foot of every page, and no heading left alone at the foot of a page, away from what it
// heads. Qt's own printing breaks pages wherever the text runs out.
class PrintedDocument
{
    Q_DECLARE_TR_FUNCTIONS(gui::PrintedDocument)
public:
    // Lays `document` out on `device`'s pages and paints them; false when the device failed.
    static bool print(const QTextDocument &document, QPagedPaintDevice &device);

    // With the document laid out in pages (its page size set), moves each heading that would
    // end a page, or be parted from the first rows of the table it heads, to the next page.
    static void keepHeadingsWithContent(QTextDocument &document);
    // The block that has to share a heading's page: the third row of the table it heads (or the
    // last, of a shorter one), or the picture, or the paragraph; a one-line note right under the
    // heading goes along with the table or picture after it.
    static QTextBlock contentAfter(const QTextBlock &heading);
    // The page a point of the laid-out document is on.
    static int pageOf(const QTextDocument &document, double y);
};

} // namespace gui
