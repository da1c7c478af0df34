// The application object and its start-up.
#include "app/BrisquelApp.h"

#include "dialogs/BrisquelDlg.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CBrisquelApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CBrisquelApp::CBrisquelApp() = default;

CBrisquelApp theApp;

BOOL CBrisquelApp::InitInstance()
{
    // First, so the common-control classes exist where visual styles are switched on.
    InitCommonControls();

    CWinApp::InitInstance();

    // Names the per-user settings root; the program stores nothing there.
    SetRegistryKey("Local AppWizard-Generated Applications");

    CBrisquelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog has ended: no message loop, the program ends.
    return FALSE;
}
