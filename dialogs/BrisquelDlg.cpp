// The main dialog's set-up, drawing and button handlers; the port operations do the work.
#include "dialogs/BrisquelDlg.h"

#include "dialogs/AboutDlg.h"
#include "port/port.h"

// Runs the main window: the constructor loads the icon, OnInitDialog fills the menu and the device
// list, and the message map then routes each click and system command to its handler. The dialog
// keeps no port state; the name goes to OpenPort as the box shows it at the click. The origin
// counts from the client area's corner, and for an icon that fits, an odd spare pixel goes left
// and above: width 101 and icon 32 give (69 + 1) / 2 = 35.
POINT CentredIconOrigin(const RECT& client, int iconWidth, int iconHeight)
{
    const int width = static_cast<int>(client.right - client.left);
    const int height = static_cast<int>(client.bottom - client.top);
    return POINT{(width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2};
}

CBrisquelDlg::CBrisquelDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    // Asks which module holds the icon, so that LoadIconA looks in the right one.
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(IDR_MAINFRAME), RT_GROUP_ICON);
    m_hIcon = ::LoadIconA(module, MAKEINTRESOURCE(IDR_MAINFRAME));
}

void CBrisquelDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PORT, m_cbPort);
}

BEGIN_MESSAGE_MAP(CBrisquelDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_PRESS, &CBrisquelDlg::OnBnClickedPress)
    ON_BN_CLICKED(IDC_RELEASE, &CBrisquelDlg::OnBnClickedRelease)
    ON_BN_CLICKED(IDC_CLOSE_PORT, &CBrisquelDlg::OnBnClickedClosePort)
    ON_BN_CLICKED(IDC_OPEN_PORT, &CBrisquelDlg::OnBnClickedOpenPort)
END_MESSAGE_MAP()

BOOL CBrisquelDlg::OnInitDialog()
{
    // Must come first: the base call runs DoDataExchange, which attaches m_cbPort to its control,
    // and AddString below needs that window.
    CDialog::OnInitDialog();

    // The About entry goes at the end of the system menu.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE); pSysMenu != nullptr) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        // Without the text, neither a lone separator nor a blank entry is added.
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    for (int i = 1; i <= 16; ++i) {
        CString name;
        name.Format("Com%i", i);
        m_cbPort.AddString(name);
    }
    m_cbPort.AddString("LPT1");
    m_cbPort.AddString("NIPR/LPT1");

    return TRUE;  // the dialog manager focuses the first tab stop, the device field
}

void CBrisquelDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The platform keeps the low four bits of a system command for itself.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CBrisquelDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Constructing CPaintDC marks the window as painted; without it WM_PAINT would keep coming.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const POINT at = CentredIconOrigin(rect, cxIcon, cyIcon);
    dc.DrawIcon(static_cast<int>(at.x), static_cast<int>(at.y), m_hIcon);
}

HCURSOR CBrisquelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CBrisquelDlg::OnBnClickedPress() { PressLines(); }

void CBrisquelDlg::OnBnClickedRelease() { ReleaseLines(); }

void CBrisquelDlg::OnBnClickedClosePort() { ClosePort(); }

void CBrisquelDlg::OnBnClickedOpenPort()
{
    CString name;
    m_cbPort.GetWindowText(name);
    OpenPort(name);
}
