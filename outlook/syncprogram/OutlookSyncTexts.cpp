/*
 * Finds a text by searching a fixed table of number and text pairs from the top, and decodes it
 * from UTF-8 on each call.
 */
#include "outlook/syncprogram/OutlookSyncTexts.h"

#include <iterator>

namespace {

// The numbers have gaps, so a number is not a position: entry 17 holds TEXT_DOWNLOAD_READY, which
// is 18, and asking for 17 gives the empty text.
const struct {
    int number;
    const char *text;
} kTexts[] = {
    {0, ""},
    {1, "记事"},
    {2, "行程安排"},
    {3, "开销"},
    {4, "待办事项"},
    {5, "电子邮件"},
    {6, "通讯录"},
    {TEXT_SYNCING, "传输 "},
    {TEXT_VERSION_ERROR, "版本错误，传输中断。"},
    {TEXT_COMPLETE, "传输完成！"},
    {TEXT_DATA_SENT, "数据已传出"},
    {TEXT_USER_CANCEL, "用户取消传送"},
    {TEXT_READY, "就绪..."},
    {TEXT_PORT_CLOSED, "串口已关闭"},
    {TEXT_TIME_OUT, "传输超时"},
    {TEXT_TRANSFERRING, "传输中…"},
    {TEXT_DOWNLOAD, "下载程序或文件"},
    {TEXT_DOWNLOAD_READY, "就绪..."},
    {TEXT_CANCEL, "取消"},
    {TEXT_FILE, "文件"},
    {TEXT_ABOUT, "关于"},
    {TEXT_CHOOSE_PORT, "选择串口"},
    {TEXT_OPEN, "打开"},
    {TEXT_CLOSE, "关闭"},
    {TEXT_EXIT, "退出"},
    {TEXT_DOWNLOAD_TIME_OUT, "下载程序 超时"},
    {TEXT_DOWNLOAD_CANCELLED, "传输已取消"},
    {TEXT_TOTAL_PROGRESS, "总传输进度"},
    {TEXT_YMODEM_RUNNING, "YModem 进行中..."},
    {TEXT_YMODEM_ENDED, "YModem 结束"},
    {TEXT_FAILED, "传输失败："},
};

} // namespace

QString OutlookSyncTexts(int number)
{
    for (const auto &entry : kTexts)
        if (entry.number == number)
            return QString::fromUtf8(entry.text);
    return {};
}
