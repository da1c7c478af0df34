// Resource and command ids shared by the resource script, the dialogs and the application.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_BRISQUEL_DIALOG 102
#define IDR_MAINFRAME 128

#define IDM_ABOUTBOX 0x0010

#define IDC_PRESS 1000
#define IDC_RELEASE 1001
#define IDC_PORT 1002
#define IDC_NIKON_IR 1003
#define IDC_OPEN_PORT 1004
#define IDC_CLOSE_PORT 1005

#ifndef IDOK
#define IDOK 1
#endif
#ifndef ID_HELP
#define ID_HELP 0xE146
#endif
