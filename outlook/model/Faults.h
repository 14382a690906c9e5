// The test seam ZELKOR_OUTLOOK_FAULT: a comma list of the calls that throw
// Outlook::Error, as an unreachable or failing Outlook would:
//   open       Application::Create
//   namespace  Application::GetNamespace
//   logon      NameSpace::Logon
//   folder=N   the first N NameSpace::GetDefaultFolder calls
//   user       NameSpace::CurrentUser
//   username   Recipient::Name
// Read once per Application::Create; the count of folder=N is the
// application's own. Unknown entries are ignored.
#ifndef OUTLOOK_MODEL_FAULTS_H
#define OUTLOOK_MODEL_FAULTS_H

#include <string>
#include <string_view>

namespace Outlook {

class Faults {
public:
    static Faults FromEnvironment();

    // Throws Outlook::Error naming the call when that fault is set.
    void Check(std::string_view call) const;
    // Throws while the first folder=N calls last.
    void CheckFolder();

private:
    std::string m_calls;      // ",open,logon," ...: each entry between commas
    long m_failingFolders = 0;
};

} // namespace Outlook

#endif
