#pragma once
#include <QComboBox>
#include <QLocale>

namespace i18n {

// Lists every language the program has a translation for, named in its own language and with
// its flag; the settings dialog's form creates it by class name.
class ComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QLocale currentLocale READ currentLocale WRITE setCurrentLocale NOTIFY
                   currentLocaleChanged DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit ComboBox(QWidget *parent = nullptr);

    QLocale currentLocale() const;
    // A locale without an item leaves the selection as it is.
    void setCurrentLocale(const QLocale &locale);

signals:
    void currentLocaleChanged(QLocale locale);
};

} // namespace i18n
