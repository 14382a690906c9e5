/*
 * Each call an add-in makes is noted in a public list or map that the test reads afterwards. The
 * answer is kDevOk unless the test arranged otherwise: a name in refusedCommands, or a project or
 * configuration left empty, gives kDevFalse. Both kinds of sink draw their cookies from one
 * counter, so a cookie belongs to one sink across both maps. Only the Output window lines are
 * guarded by a lock; the other records must not be used from two threads at once.
 */
#include "sdk/build/vudur/tests/RecordingHost.h"

DevResult RecordingHost::SetAddInInfo(void *instance, IDevCommandTarget *commands, DevButtonStrip smallButtons,
                                      DevButtonStrip largeButtons, long cookie)
{
    infos.push_back({instance, commands, smallButtons, largeButtons, cookie});
    return kDevOk;
}

DevResult RecordingHost::AddCommand(const std::string &nameAndTexts, const std::string &methodName,
                                    int bitmapIndex, long cookie)
{
    // Noted before the refusal is decided, so a refused command still counts as offered.
    commands.push_back({nameAndTexts, methodName, bitmapIndex, cookie});
    // The name ends at the first line break; a text without one is taken whole, since find then
    // gives npos.
    std::string name = nameAndTexts.substr(0, nameAndTexts.find('\n'));
    return refusedCommands.count(name) ? kDevFalse : kDevOk;
}

DevResult RecordingHost::AddCommandBarButton(int buttonKind, const std::string &commandName, long cookie)
{
    buttons.push_back({buttonKind, commandName, cookie});
    return kDevOk;
}

DevResult RecordingHost::ExecuteCommand(const std::string &commandName)
{
    executed.push_back(commandName);
    return kDevOk;
}

DevResult RecordingHost::EnableModeless(bool enable)
{
    modeless.push_back(enable);
    return kDevOk;
}

DevResult RecordingHost::PrintToOutputWindow(const std::string &line)
{
    std::lock_guard<std::mutex> hold(m_linesLock);
    m_lines.push_back(line);
    return kDevOk;
}

std::vector<std::string> RecordingHost::Lines() const
{
    // The copy is made under the lock, so the caller can read it while other threads add lines.
    std::lock_guard<std::mutex> hold(m_linesLock);
    return m_lines;
}

DevResult RecordingHost::ActiveProjectFullName(std::string &path)
{
    path = project;
    return path.empty() ? kDevFalse : kDevOk;
}

DevResult RecordingHost::ActiveConfigurationName(std::string &name)
{
    name = configuration;
    return name.empty() ? kDevFalse : kDevOk;
}

DevResult RecordingHost::AdviseApplicationEvents(IDevApplicationEvents *sink, long &cookie)
{
    cookie = m_nextSinkCookie++;
    applicationSinks[cookie] = sink;
    return kDevOk;
}

DevResult RecordingHost::UnadviseApplicationEvents(long cookie)
{
    // erase gives 0 when the cookie is not in this map, be it made up, already taken off or a
    // debugger sink's. The call succeeds all the same; the test sees the slip in the count.
    if (!applicationSinks.erase(cookie))
        ++unknownUnadvises;
    return kDevOk;
}

DevResult RecordingHost::AdviseDebuggerEvents(IDevDebuggerEvents *sink, long &cookie)
{
    cookie = m_nextSinkCookie++;
    debuggerSinks[cookie] = sink;
    return kDevOk;
}

DevResult RecordingHost::UnadviseDebuggerEvents(long cookie)
{
    if (!debuggerSinks.erase(cookie))
        ++unknownUnadvises;
    return kDevOk;
}
