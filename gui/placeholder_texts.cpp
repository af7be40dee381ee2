/*
 * Stores each label's pointer with its current text, and later writes those texts back.
 */
#include "gui/placeholder_texts.h"

#include <QLabel>

namespace gui {

void PlaceholderTexts::keep(QLabel &label)
{
    m_texts.emplace_back(&label, label.text());
}

void PlaceholderTexts::restore() const
{
    for (const auto &[label, text] : m_texts)
        label->setText(text);
}

} // namespace gui
