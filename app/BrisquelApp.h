// The application object: runs the main dialog, then ends the program.
#pragma once

#include "framework/afxwin.h"

class CBrisquelApp : public CWinApp {
public:
    CBrisquelApp();

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CBrisquelApp theApp;
