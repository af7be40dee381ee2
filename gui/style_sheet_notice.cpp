#include "gui/style_sheet_notice.h"

#include <QDir>

namespace gui {

StyleSheetNotice::StyleSheetNotice(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("styleSheetNoticeL"));
    hide();
}

void StyleSheetNotice::setProblem(const QString &path, const QString &problem)
{
    setVisible(!problem.isEmpty());
    if (problem.isEmpty())
        return;
    // The reason is in the tool tip: with it the field took the width that the connection's
    // state and the link-health field need at the window's usual size.
    setText(tr("Таблица стилей не применена"));
    setToolTip(tr("Таблица стилей %1 не применена: %2. Программа выглядит как обычно; выберите "
                  "другой файл в настройках.")
                   .arg(QDir::toNativeSeparators(path), problem));
}

} // namespace gui
