#pragma once
#include <QLabel>
#include <QString>

namespace gui {

// A field of the status bar, there only while the style sheet that the settings ask for is not
// applied: it says so, and its tool tip says why and names the file. A message would be gone with
// the next state of the connection, and the program starts with its normal look, so nothing else
// shows it.
class StyleSheetNotice : public QLabel
{
    Q_OBJECT
public:
    explicit StyleSheetNotice(QWidget *parent = nullptr);

    // An empty problem hides the field.
    void setProblem(const QString &path, const QString &problem);
};

} // namespace gui
