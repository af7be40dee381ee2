/*
 * Joins QLineEdit with the status and colour list kept by AIndicator; the status is a Qt property
 * with a change signal, and qobject_cast reaches the AIndicator part.
 */
#pragma once
#include "qindicator/a_indicator.h"

#include <QLineEdit>

namespace qindicator {
class LineEdit : public QLineEdit, public AIndicator
{
    Q_OBJECT
    Q_INTERFACES(qindicator::AIndicator)
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged
                   DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit LineEdit(QWidget *parent = nullptr);
    ~LineEdit() override;
    void setStatus(int status) override;
    void updateGui() override;

signals:
    void statusChanged();
};
} // namespace qindicator
