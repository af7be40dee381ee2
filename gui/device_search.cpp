/*
 * Opens one scan window from two places, a menu action and a flat status bar button, both
 * connected to open(). The button starts hidden and follows the silence watch's two signals; a
 * click on it does not hide it, so it stays until the silence ends.
 */
#include "gui/device_search.h"

#include "gui/scan_window.h"
#include "modbus/silence_watch.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

namespace gui {

DeviceSearch::DeviceSearch(modbus::AsyncModbus &client, device::Device &device, QMenu &serviceMenu,
                           QMainWindow &window, modbus::SilenceWatch &silence)
    : QObject(&window), m_client(client), m_device(device), m_window(window)
{
    m_action = new QAction(tr("Поиск устройств..."), this);
    m_action->setObjectName(QStringLiteral("actionScan"));
    m_action->setStatusTip(tr("Найти устройство на линии или за шлюзом: адрес, скорость и "
                              "чётность, на которые оно отвечает"));
    serviceMenu.addAction(m_action);
    connect(m_action, &QAction::triggered, this, &DeviceSearch::open);

    m_offer = new QPushButton(tr("нет ответа — найти устройство?"), &window);
    m_offer->setObjectName(QStringLiteral("scanOfferB"));
    m_offer->setFlat(true);
    m_offer->setCursor(Qt::PointingHandCursor);
    m_offer->setToolTip(tr("Открыть поиск устройств"));
    // Hidden explicitly, as Qt would otherwise show the button together with the window.
    m_offer->hide();
    // Beside the state message, which would hide a widget of the bar's own while it shows.
    window.statusBar()->insertPermanentWidget(0, m_offer);
    connect(m_offer, &QPushButton::clicked, this, &DeviceSearch::open);
    connect(&silence, &modbus::SilenceWatch::silenceBegan, this, &DeviceSearch::offer);
    connect(&silence, &modbus::SilenceWatch::silenceEnded, this, &DeviceSearch::withdrawOffer);
}

void DeviceSearch::open()
{
    // The main window is passed as parent, and Qt::Window keeps the scan window a top-level one
    // despite that. Later calls reuse the pointer, so the object must survive being closed.
    if (!m_scanWindow)
        m_scanWindow = new ScanWindow(m_client, m_device, &m_window, Qt::Window);
    m_scanWindow->show();
    // show() does nothing for a window already open behind others; these two bring it forward.
    m_scanWindow->raise();
    m_scanWindow->activateWindow();
}

void DeviceSearch::offer()
{
    m_offer->show();
}

void DeviceSearch::withdrawOffer()
{
    m_offer->hide();
}

} // namespace gui
