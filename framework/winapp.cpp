// CWinApp and the framework's start-up.
#include "framework/afxwin.h"

namespace {

CWinApp* g_app = nullptr;  // the program's one application object

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName)
{
    if (appName != nullptr) {
        m_appName = appName;
        m_pszAppName = m_appName.c_str();
    }
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

// The program's windows run modally, each with its own loop, so there is no loop of its own.
int CWinApp::Run() { return ExitInstance(); }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(LPCSTR key)
{
    m_registryKey = key != nullptr ? key : "";
    m_pszRegistryKey = m_registryKey.c_str();
    m_pszProfileName = m_pszAppName;
}

// No help file ships with the program.
void CWinApp::OnHelp() {}

void CWinApp::SetNamesFromModule()
{
    char path[4096] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path - 1);
    std::string name(path, length < sizeof path ? length : 0);
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    m_exeName = name;
    m_pszExeName = m_exeName.c_str();
    if (m_pszAppName == nullptr) {
        m_appName = m_exeName;
        m_pszAppName = m_appName.c_str();
    }
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle()
{
    return g_app != nullptr && g_app->m_hInstance != nullptr ? g_app->m_hInstance : ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR) { return AfxGetResourceHandle(); }

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    app->SetNamesFromModule();
    // FALSE: no message loop; the program ends.
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
