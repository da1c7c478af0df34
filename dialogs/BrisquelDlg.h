// The main dialog: the device name, Open Port and Close Port, Press and Release.
#pragma once

#include "framework/afxwin.h"
#include "resources/resource.h"

// Where a minimised window draws its icon: centred, halves rounded toward zero.
POINT CentredIconOrigin(const RECT& client, int iconWidth, int iconHeight);

class CBrisquelDlg : public CDialog {
public:
    explicit CBrisquelDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_BRISQUEL_DIALOG };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBnClickedPress();
    afx_msg void OnBnClickedRelease();
    afx_msg void OnBnClickedClosePort();
    afx_msg void OnBnClickedOpenPort();

    DECLARE_MESSAGE_MAP()

    HICON m_hIcon;
    CComboBox m_cbPort;
};
