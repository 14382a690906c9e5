// The wizard's last page: it sends the chosen image to the handheld as
// XMODEM-1K when it opens and on Retry, and shows the engine's events as
// they come: the status, a bar of blocks sent and its percentage. While a
// transfer runs, Back, Retry and Quit are disabled and Escape, Enter and the
// close do nothing, so nothing can start a second send over the first.
//
// Threads. The engine calls OnTransferEvent on its own threads; each call
// only posts its code to the window thread, where the page that started the
// transfer shows the codes in the order they came. Controls, the file buffer and the port are touched on
// the window thread only.
#ifndef SDK_UPGRADE_BREVIK_DOWNLOADPAGE_H
#define SDK_UPGRADE_BREVIK_DOWNLOADPAGE_H

#include "sdk/upgrade/brevik/WizardPage.h"

#include <cstdint>

class CXmodem;
class QLabel;
class QProgressBar;

class DownloadPage : public WizardPage {
    Q_OBJECT
public:
    DownloadPage(WizardState &state, CXmodem &engine, QWidget *parent = nullptr);
    ~DownloadPage() override;

    // The engine's callback; only code is used. Any thread.
    static void OnTransferEvent(int32_t code, const uint8_t *data, int32_t length);

public slots:
    // Reads the image and starts its send; on Retry and when the page opens.
    void StartDownload();
    // Shows one event of the engine (its XMODEM_MSG_ code).
    void ShowTransferEvent(int code);

signals:
    // An event has been shown.
    void TransferEventShown(int code);

protected:
    bool Busy() const override { return m_transferring; }
    void showEvent(QShowEvent *event) override;

private:
    void SetButtonsEnabled(bool enabled);

    WizardState &m_state;
    CXmodem &m_engine;
    bool m_started = false;
    bool m_transferring = false;
    QProgressBar *m_bar;
    QLabel *m_percentage;
    QLabel *m_status;
};

#endif
