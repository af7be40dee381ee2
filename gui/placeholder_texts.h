#pragma once
#include <QString>

#include <utility>
#include <vector>

class QLabel;

namespace gui {

// The texts a form gives its value labels, kept to be put back when nothing is known any more:
// a label then shows its empty placeholder, not a value of a device that no longer answers.
class PlaceholderTexts
{
public:
    // The label's text now is its placeholder; the label must outlive this object's use.
    void keep(QLabel &label);
    void restore() const;

private:
    std::vector<std::pair<QLabel *, QString>> m_texts;
};

} // namespace gui
