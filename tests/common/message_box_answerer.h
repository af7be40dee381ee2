#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers every message box that becomes the active modal window, and notes what it asked, so
// code that asks the user runs in a test without a person at the screen. Polls while it lives.
class MessageBoxAnswerer : public QObject
{
public:
    struct Question
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QHash<int, QString> buttonTexts; // by QMessageBox::StandardButton
        QString informativeText;
    };

    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
        m_timer.start();
    }

    const QList<Question> &questions() const { return m_questions; }
    int count() const { return m_questions.size(); }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QHash<int, QString> texts;
        for (QAbstractButton *shown : box->buttons())
            texts.insert(box->standardButton(shown), shown->text());
        m_questions.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                            texts, box->informativeText()});
        QAbstractButton *button = box->button(m_answer);
        if (!button)
            button = box->buttons().value(0);
        // Clicking hides the box at once, so the next poll does not see it again.
        if (button)
            button->click();
    }

    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    QList<Question> m_questions;
};
