// Dialogs: templates as constant tables, modal dialogs with a nested
// message loop, and their controls (slider, spin button, entry field,
// buttons, statics).
#pragma once

#include "pmwin.h"

constexpr ULONG WM_INITDLG = 0x003B;
constexpr USHORT DID_OK = 1;
constexpr USHORT DID_CANCEL = 2;
constexpr ULONG DID_ERROR = 0xFFFF;
constexpr USHORT CMDSRC_PUSHBUTTON = 1;

// Control classes.
constexpr PCSZ WC_BUTTON = "#3";
constexpr PCSZ WC_STATIC = "#5";
constexpr PCSZ WC_ENTRYFIELD = "#6";
constexpr PCSZ WC_SPINBUTTON = "#32";
constexpr PCSZ WC_SLIDER = "#38";

// Styles.
constexpr ULONG WS_GROUP = 0x00010000;
constexpr ULONG WS_TABSTOP = 0x00020000;
constexpr ULONG WS_SAVEBITS = 0x04000000;
constexpr ULONG WS_CLIPSIBLINGS = 0x10000000;
constexpr ULONG FS_MOUSEALIGN = 0x00000002;
constexpr ULONG FS_DLGBORDER = 0x00000080;
constexpr ULONG BS_PUSHBUTTON = 0x0000;
constexpr ULONG BS_AUTOCHECKBOX = 0x0004;
constexpr ULONG BS_DEFAULT = 0x0400;
constexpr ULONG SS_TEXT = 0x0001;
constexpr ULONG SS_GROUPBOX = 0x0005;
constexpr ULONG DT_LEFT = 0x0000;
constexpr ULONG DT_CENTER = 0x0100;
constexpr ULONG SLS_HORIZONTAL = 0x0000;
constexpr ULONG SLS_BOTTOM = 0x0004;
constexpr ULONG SLS_SNAPTOINCREMENT = 0x0100;
constexpr ULONG SLS_BUTTONSRIGHT = 0x0020;
constexpr ULONG SLS_HOMELEFT = 0x0000;
constexpr ULONG SLS_PRIMARYSCALE1 = 0x0000;
constexpr ULONG SPBS_MASTER = 0x0001;
constexpr ULONG SPBS_NUMERICONLY = 0x0008;
constexpr ULONG SPBS_JUSTRIGHT = 0x0004;
constexpr ULONG SPBS_FASTSPIN = 0x0100;
constexpr ULONG ES_RIGHT = 0x0002;
constexpr ULONG ES_AUTOSCROLL = 0x0004;
constexpr ULONG ES_MARGIN = 0x0008;

// A control tells its owner (the dialog) of a change by sending WM_CONTROL,
// mp1 MPFROM2SHORT(id, notification): a slider's arm moved (SLN_CHANGE,
// mp2 the new position), by the user or by SLM_SETSLIDERINFO; an entry
// field's text changed (EN_CHANGE, mp2 the field's window), by typing or by
// WinSetWindowText. Only a change is told.
constexpr ULONG WM_CONTROL = 0x0030;
constexpr USHORT SLN_CHANGE = 1;
constexpr USHORT EN_CHANGE = 0x0004;

// Control messages.
constexpr ULONG BM_QUERYCHECK = 0x0124;
constexpr ULONG BM_SETCHECK = 0x0125;
constexpr ULONG SPBM_QUERYVALUE = 0x0205;
constexpr ULONG SPBM_SETLIMITS = 0x0207;
constexpr ULONG SPBM_SETCURRENTVALUE = 0x0208;
constexpr USHORT SPBQ_DONOTUPDATE = 3;
constexpr ULONG SLM_QUERYSLIDERINFO = 0x036C;
constexpr ULONG SLM_SETSCALETEXT = 0x0370;
constexpr ULONG SLM_SETSLIDERINFO = 0x0371;
constexpr ULONG SLM_SETTICKSIZE = 0x0372;
constexpr USHORT SMA_SLIDERARMPOSITION = 0x0001;
constexpr USHORT SMA_INCREMENTVALUE = 0x0001;
constexpr USHORT SMA_SETALLTICKS = 0xFFFF;
// Entry fields: their text is the window text. EM_SETSEL mp1
// MPFROM2SHORT(first, last) selects the characters first .. last - 1 (and
// a driver shows the field with that selection and the keyboard);
// EM_QUERYSEL answers MRFROM2SHORT(first, last); EM_SETTEXTLIMIT mp1 the
// most characters a user can type.
constexpr ULONG EM_QUERYSEL = 0x0141;
constexpr ULONG EM_SETSEL = 0x0142;
constexpr ULONG EM_SETTEXTLIMIT = 0x0143;

struct SLDCDATA {
    ULONG cbSize;
    USHORT usScale1Increments;
    USHORT usScale1Spacing;
    USHORT usScale2Increments;
    USHORT usScale2Spacing;
};

constexpr ULONG RGB_NONE = 0xFFFFFFFF;

// One control of a dialog template, in dialog units with the origin at
// the lower-left corner. pszFont and rgbForeground are its presentation
// parameters (PP_FONTNAMESIZE, PP_FOREGROUNDCOLOR 0xRRGGBB).
struct DLGCONTROL {
    PCSZ pszClass;
    USHORT id;
    PCSZ pszText;
    ULONG flStyle;
    SHORT x, y, cx, cy;
    const SLDCDATA* pSlider;
    PCSZ pszFont;
    ULONG rgbForeground;
};

struct DLGTEMPLATE {
    USHORT codepage;
    PCSZ pszTitle;
    ULONG flStyle;
    ULONG flFrame;  // FCF_TITLEBAR, FCF_SYSMENU
    SHORT x, y, cx, cy;  // FS_MOUSEALIGN: x, y relative to the pointer
    USHORT idFocus;      // 0: no initial focus item
    const DLGCONTROL* pControls;
    USHORT cControls;
};

// Runs the RT_DIALOG resource idDlg modally: the owner is disabled, the
// procedure gets WM_INITDLG with pCreateParams as mp2, and a nested
// message loop runs until WinDismissDlg. Returns the dismissal's result.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, ULONG hmod, ULONG idDlg, PVOID pCreateParams);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
LONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
BOOL WinIsWindowEnabled(HWND hwnd);
