#include "sdk/upgrade/brevik/DownloadPage.h"

#include "clib/xmodem/xmodem.h"
#include "platform/dialogs.h"
#include "platform/handover.h"
#include "platform/readfile.h"
#include "sdk/common/NumberedControl.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

namespace {

const char kCaption[] = "BrevikLite - Start loading";
const int kRetry = 1051;
const int kBlockSize = 1024;
const int kBaud = 115200;
const int kStartTimeoutMs = 5000;
// The code the wizard's build of the engine reports when the handheld has
// acknowledged the end of the file.
const int kFileDone = 12;

struct EventText {
    int code;
    const char *status; // null: the code sets no status of its own
    bool errorSound;
};

const EventText kEventTexts[] = {
    {XMODEM_MSG_BEGIN, "Initiating ...", false},
    {XMODEM_MSG_FAIL, "Failure (Unknow Reason)", true},
    {XMODEM_MSG_CANCEL, "Failure (System resource not enough)", true},
    {XMODEM_MSG_DATA, nullptr, false},
    {XMODEM_MSG_BLOCK_TIMEOUT, "Lost packet, Resend it.", false},
    {XMODEM_MSG_BAD_BLOCK, "Check packet error, Resend it.", false},
    {XMODEM_MSG_REMOTE_CANCEL, "Failure (PDA reject receiving)", true},
    {XMODEM_MSG_TIMEOUT, "Failure (Timeout, please check the connection.)", true},
    {XMODEM_MSG_RETRYOVER, "Failure (Resend over times)", true},
    {XMODEM_MSG_USER_CANCEL, "Failure (User canceled)", true},
    {XMODEM_MSG_END, nullptr, false},
    {XMODEM_MSG_BLOCK_STORED, "Receive packets", false},
    {kFileDone, "Successful. (Download program OK)", false},
};

// The engine's codes on their way to the page whose transfer runs.
Handover<int32_t> g_transferCodes;

QString Percentage(int percent)
{
    return QStringLiteral("%1 %").arg(percent);
}

} // namespace

DownloadPage::DownloadPage(WizardState &state, CXmodem &engine, QWidget *parent)
    : WizardPage(7, kCaption, parent), m_state(state), m_engine(engine)
{
    AddText(1048, "Loading");
    m_bar = NumberedControl<QProgressBar>(this, 1033);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    Content()->addWidget(m_bar);
    m_percentage = NumberedControl<QLabel>(this, 1036);
    m_percentage->setAlignment(Qt::AlignCenter);
    Content()->addWidget(m_percentage);
    auto *statusRow = new QGridLayout;
    statusRow->addWidget(NumberedControl<QLabel>(this, 1047, "Status\uff1a"), 0, 0);
    m_status = NumberedControl<QLabel>(this, 1037);
    statusRow->addWidget(m_status, 0, 1);
    statusRow->setColumnStretch(1, 1);
    Content()->addLayout(statusRow);
    connect(AddButton(kRetry, "Retry"), &QPushButton::clicked, this, &DownloadPage::StartDownload);
}

void DownloadPage::showEvent(QShowEvent *event)
{
    WizardPage::showEvent(event);
    if (!m_started) {
        m_started = true;
        // After the page is up, so a message box of the start has its owner.
        QMetaObject::invokeMethod(this, &DownloadPage::StartDownload, Qt::QueuedConnection);
    }
}

void DownloadPage::SetButtonsEnabled(bool enabled)
{
    for (int id : {PAGE_BUTTONS[6].back, kRetry, PAGE_BUTTONS[6].quit})
        Button(id)->setEnabled(enabled);
}

void DownloadPage::StartDownload()
{
    if (m_transferring)
        return;
    std::vector<uint8_t> file;
    if (ReadWholeFile(QFile::encodeName(m_state.imagePath).toStdString(), file) != FileStart::Read) {
        m_status->setText("Can not open Zelkor OS file");
        ShowMessageBox(this, "Failure (Can not open Zelkor OS file)", kCaption);
        return;
    }
    m_state.fileBuffer = std::move(file);
    // The engine counts in 32 bits: a larger file is refused by it below.
    const size_t size = m_state.fileBuffer.size();
    const int32_t length = size <= size_t(INT32_MAX) ? static_cast<int32_t>(size) : 0;

    m_transferring = true;
    SetButtonsEnabled(false);
    // One step per block, a last partial block included; never 0, so the
    // percentage stays within 0 to 100.
    m_bar->setRange(0, std::max<int32_t>(1, length / kBlockSize + (length % kBlockSize != 0)));
    m_bar->setValue(0);
    m_percentage->setText(Percentage(0));

    // The chosen port takes its settings before it opens: a first send on
    // COM2 must not try COM1 at the engine's default speed.
    m_engine.SetPortSettings(m_state.comPort - 1, kBaud, 8, 1);
    m_engine.OpenPort(false);
    g_transferCodes.Attach(this, [this](int32_t &code) { ShowTransferEvent(code); });
    if (m_engine.SendEx(OnTransferEvent, m_state.fileBuffer.data(), length, 1, kStartTimeoutMs) == 0) {
        // No task started, so no event will end it: end it here.
        ShowTransferEvent(XMODEM_MSG_FAIL);
        ShowTransferEvent(XMODEM_MSG_END);
    }
}

DownloadPage::~DownloadPage()
{
    g_transferCodes.Detach(this);
}

void DownloadPage::OnTransferEvent(int32_t code, const uint8_t *, int32_t)
{
    g_transferCodes.Post(code);
}

void DownloadPage::ShowTransferEvent(int code)
{
    const EventText *known = nullptr;
    for (const EventText &entry : kEventTexts)
        if (entry.code == code)
            known = &entry;
    if (!known)
        m_status->setText("Invalid XMODEM Message");
    else if (known->status)
        m_status->setText(known->status);
    if (known && known->errorSound)
        QApplication::beep();

    switch (code) {
    case XMODEM_MSG_BEGIN:
        m_state.packetCount = 0;
        break;
    case XMODEM_MSG_DATA:
        ++m_state.packetCount;
        // A block sent again cannot move the bar past its end.
        m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
        m_percentage->setText(Percentage(m_bar->value() * 100 / m_bar->maximum()));
        m_status->setText(QStringLiteral("Transmit packet (%1)").arg(m_state.packetCount));
        break;
    case XMODEM_MSG_END:
        SetButtonsEnabled(true);
        m_bar->setValue(0);
        m_engine.ClosePort(false);
        // The engine reads the buffer no more.
        std::vector<uint8_t>().swap(m_state.fileBuffer);
        m_transferring = false;
        break;
    case kFileDone:
        m_percentage->setText(Percentage(100));
        QApplication::beep();
        break;
    default:
        break;
    }
    emit TransferEventShown(code);
}
