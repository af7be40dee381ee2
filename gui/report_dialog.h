#pragma once
#include <QDialog>

class QLineEdit;

namespace gui {

// What the engineer writes on a service report, kept from one report to the next.
struct ReportFields
{
    QString site;         // the installation: substation, cabinet, feeder
    QString serialNumber; // the device's, from its plate (the device does not report it)
    QString engineer;

    // As the last accepted report dialog left them.
    static ReportFields stored();
    void store() const;
};

// Asks for the report's fields and its file (PDF or HTML, as the type chosen or the name's
// suffix says).
class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReportDialog(QWidget *parent = nullptr);

    ReportFields fields() const;
    void setFields(const ReportFields &fields);
    QString path() const;
    void setPath(const QString &path);

    // Keeps the fields and the folder; refuses an empty file name.
    void accept() override;

private:
    void browse();

    QLineEdit *m_site = nullptr;
    QLineEdit *m_serialNumber = nullptr;
    QLineEdit *m_engineer = nullptr;
    QLineEdit *m_path = nullptr;
};

} // namespace gui
