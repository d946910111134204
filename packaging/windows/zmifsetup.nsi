; The Windows installer of zmifsetup: the window (zmifsetup.exe) and the
; command line (zmifctl.exe) under Program Files for every user of the
; machine, the third-party notices beside them, a Start-menu entry, zmifctl
; on the PATH if asked, and an uninstaller listed in Apps & features.
;
;   makensis -DVERSION=1.2.0 -DZMIFSETUP_EXE=path -DZMIFCTL_EXE=path
;            -DNOTICES=path -DOUTFILE=path [-DICON=path.ico]
;            [-DSIGN=path-of-a-signing-command] zmifsetup.nsi
;
; packaging/windows/CMakeLists.txt runs it (target windows_installer).
; Silent install and uninstall: setup.exe /S [/PATH], uninstall.exe /S;
; /PATH chooses the component that puts zmifctl on the PATH.

!ifndef VERSION | ZMIFSETUP_EXE | ZMIFCTL_EXE | NOTICES | OUTFILE
  !error "define VERSION, ZMIFSETUP_EXE, ZMIFCTL_EXE, NOTICES and OUTFILE (makensis -DVERSION=...)"
!endif

; One name everywhere: the window's title, the programs' version records,
; the installer's pages, the Start menu and Apps & features.
!define PRODUCT "ZELMOR - Vextra Admin Ethernet Setup"
!define PUBLISHER "ZELMOR"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zmifsetup"
; What the window remembers for each user (its segment, the hosts used).
!define SETTINGS_KEY "Software\ZELMOR\zmifsetup"
!define VENDOR_KEY "Software\ZELMOR"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define NPCAP_DLL "$SYSDIR\Npcap\wpcap.dll"
!define NPCAP_URL "https://npcap.com/"
; The window holds this mutex while it runs (src/window/runningmark_windows.cpp).
!define RUNNING_MUTEX "Global\ZELMOR.zmifsetup.running"
!define ERROR_ACCESS_DENIED 5
!define ERROR_SHARING_VIOLATION 32
!define GENERIC_WRITE 0x40000000
!define FILE_SHARE_ALL 7
!define OPEN_EXISTING 3

; A 64-bit installer for 64-bit programs: it sees the 64-bit Program Files,
; System32 and registry as they are, with no redirection.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION}: installation"
UninstallCaption "${PRODUCT}: removal"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\zmifsetup"
; A second install goes where the first one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; Program Files, HKLM and the Start menu of all users need an administrator.
; The programs themselves run with the rights of whoever starts them.
RequestExecutionLevel admin
ManifestSupportedOS Win10
ManifestDPIAware true

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

; The installer and the uninstaller it writes are signed as they are made.
!ifdef SIGN
  !finalize '"${SIGN}" "%1"'
  !uninstfinalize '"${SIGN}" "%1"'
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"
!include "WordFunc.nsh"
!include "WinMessages.nsh"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ZELMOR. All rights reserved."

Var NpcapLink

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs zmifsetup, the window that finds ZELMOR devices \
  and sets up their IP configuration, and zmifctl, its command line, for every user of this \
  computer.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
Page custom NpcapPage
!define MUI_DIRECTORYPAGE_TEXT_TOP "The programs go into a folder under $PROGRAMFILES64, \
  which only administrators may change. Choose another folder there, or click Next."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
; Run from the installer, the window would have the administrator's rights:
; it is started through Explorer, with the user's own.
; The product's name ends in "Setup": MUI's own title would say it twice.
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run zmifsetup"
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
; One line of the page's width.
!define MUI_FINISHPAGE_LINK "Get Npcap, which zmifsetup needs: ${NPCAP_URL}"
!define MUI_FINISHPAGE_LINK_LOCATION "${NPCAP_URL}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---- Checks before anything is written ---------------------------------------------

; Stops while zmifsetup or zmifctl runs: a running program's file cannot be
; replaced or removed, and a half-done uninstall would drop the Apps &
; features entry of a program that is still there.  Two signs, either one
; enough: the window's mutex, which may belong to another user, whose mutex
; cannot be opened but is there all the same (access denied); and a program
; file of $INSTDIR that cannot be opened for writing because a process runs
; it (a sharing violation: zmifctl, or a window of a version without the
; mutex).
!macro CHECK_NOT_RUNNING un
; $0 = 1 when the file $3 cannot be opened for writing because a process
; runs it.  Every other opener may share everything, so only a running
; program (or one that holds the file exclusively) makes the open fail.
Function ${un}IsFileRunning
  StrCpy $0 0
  System::Call 'kernel32::CreateFileW(w "$3", i ${GENERIC_WRITE}, i ${FILE_SHARE_ALL}, \
    p 0, i ${OPEN_EXISTING}, i 0, p 0) p.r1 ?e'
  Pop $2
  ${If} $2 = ${ERROR_SHARING_VIOLATION}
    StrCpy $0 1
  ${ElseIf} $1 P<> -1
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
FunctionEnd

; $0 = 1 while zmifsetup or zmifctl runs.
Function ${un}IsProgramRunning
  StrCpy $0 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r1 ?e'
  Pop $2
  ${If} $1 P<> 0
    System::Call 'kernel32::CloseHandle(p r1)'
    StrCpy $0 1
    Return
  ${ElseIf} $2 = ${ERROR_ACCESS_DENIED}
    StrCpy $0 1
    Return
  ${EndIf}
  StrCpy $3 "$INSTDIR\zmifsetup.exe"
  Call ${un}IsFileRunning
  ${If} $0 <> 1
    StrCpy $3 "$INSTDIR\zmifctl.exe"
    Call ${un}IsFileRunning
  ${EndIf}
FunctionEnd

Function ${un}CheckNotRunning
  ${Do}
    Call ${un}IsProgramRunning
    ${If} $0 <> 1
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "zmifsetup is running.$\r$\n$\r$\n\
      Close every zmifsetup window and every zmifctl command (of every user of this \
      computer), then click Retry." /SD IDCANCEL IDRETRY retry
    DetailPrint "zmifsetup is running: nothing was changed"
    SetErrorLevel 3
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

; True ($0 = 1) when $INSTDIR is a folder inside the 64-bit Program Files.
; A folder elsewhere (C:\zmifsetup) takes its parent's permissions, which
; may let every user change the programs that an administrator later runs.
Function IsUnderProgramFiles
  StrCpy $0 0
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0) i.r2'
  ${If} $2 = 0
  ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
    Return
  ${EndIf}
  StrCpy $3 "$PROGRAMFILES64\"
  StrLen $4 $3
  StrCpy $5 $1 $4
  StrLen $6 $1
  ${If} $5 == $3
  ${AndIf} $6 > $4
    StrCpy $INSTDIR $1
    StrCpy $0 1
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  Call IsUnderProgramFiles
  ${If} $0 <> 1
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  Call un.CheckNotRunning
FunctionEnd

; ---- Npcap ------------------------------------------------------------------------

; The programs load Npcap from System32\Npcap when they capture.  Without
; it they start but cannot search: a page of its own says so before
; anything is installed, with the link to it.  With Npcap there is no page.
Function NpcapPage
  ${If} ${FileExists} "${NPCAP_DLL}"
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Npcap is not installed" \
    "zmifsetup needs Npcap to find devices and to set them up."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 48u "Npcap, the capture driver, was not found \
    (${NPCAP_DLL}). zmifsetup and zmifctl install and start without it, but they can \
    search and set up devices only once it is installed. Install it before or after \
    this program, from:"
  Pop $0
  ${NSD_CreateLink} 0 52u 100% 12u "${NPCAP_URL}"
  Pop $NpcapLink
  ${NSD_OnClick} $NpcapLink OpenNpcapPage
  ${NSD_CreateLabel} 0 72u 100% 24u "Click Next to install ${PRODUCT} now."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function OpenNpcapPage
  ExecShell "open" "${NPCAP_URL}"
FunctionEnd

Function RunProgram
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\zmifsetup.exe"'
FunctionEnd

; ---- The PATH of every user ---------------------------------------------------------

; $0: the machine's PATH without any entry that is $INSTDIR; $3: the PATH
; as it was.  $1 = 1 when it could be read whole: a PATH that cannot be
; read, or one so long that it and the folder would not fit the
; installer's strings, is left alone rather than written back cut.
!macro PATH_WITHOUT_INSTDIR un
Function ${un}PathWithoutInstDir
  StrCpy $1 0
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    Return
  ${EndIf}
  StrCpy $3 $0
  StrLen $2 $0
  StrLen $4 $INSTDIR
  IntOp $2 $2 + $4
  IntOp $2 $2 + 4
  ${If} $2 >= ${NSIS_MAX_STRLEN}
    Return
  ${EndIf}
  StrCpy $1 1
  ${${un}WordReplace} ";$0;" ";$INSTDIR;" ";" "+" $0
  ${${un}WordReplace} "$0" ";$INSTDIR\;" ";" "+" $0
  ; Without the separators added above at either end.
  StrCpy $0 $0 "" 1
  StrCpy $0 $0 -1
FunctionEnd
!macroend
!insertmacro PATH_WITHOUT_INSTDIR ""
!insertmacro PATH_WITHOUT_INSTDIR "un."

!macro TELL_PROGRAMS_ABOUT_PATH
  SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=2000
!macroend

; ---- What is installed --------------------------------------------------------------

Section "-Programs"
  SetOutPath "$INSTDIR"
  File "/oname=zmifsetup.exe" "${ZMIFSETUP_EXE}"
  File "/oname=zmifctl.exe" "${ZMIFCTL_EXE}"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${NOTICES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\zmifsetup.exe" "" "$INSTDIR\zmifsetup.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zmifsetup.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${IfNot} ${FileExists} "${NPCAP_DLL}"
    DetailPrint "Npcap is not installed (${NPCAP_DLL} not found): install it from ${NPCAP_URL}"
  ${EndIf}
SectionEnd

Section /o "zmifctl on the PATH" SectionPath
  Call PathWithoutInstDir
  ${If} $1 <> 1
    DetailPrint "The PATH is too long to be changed here: add $INSTDIR to it yourself"
    Return
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0"
  !insertmacro TELL_PROGRAMS_ABOUT_PATH
SectionEnd

LangString DESC_Path ${LANG_ENGLISH} "Lets cmd and PowerShell start zmifctl by its name, for \
  every user (the folder is added to the PATH of the machine)."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} $(DESC_Path)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Exactly what the installer made, by name; the folder goes only when
; nothing else is left in it.  The settings the window kept go for the user
; who uninstalls (other users' stay in their own profiles).
Section "Uninstall"
  Call un.PathWithoutInstDir
  ${If} $1 = 1
  ${AndIf} $0 S!= $3
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0"
    !insertmacro TELL_PROGRAMS_ABOUT_PATH
  ${EndIf}
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\zmifsetup.exe"
  Delete "$INSTDIR\zmifctl.exe"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "${VENDOR_KEY}"
SectionEnd

; After the sections: it chooses one by its name.
Function .onInit
  SetShellVarContext all
  SetRegView 64
  Call CheckNotRunning
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/PATH" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SectionPath} ${SF_SELECTED}
  ${EndIf}
  ; A folder given with /D= is checked here; one chosen on the page, there.
  Call IsUnderProgramFiles
  ${If} $0 <> 1
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is not a folder under $PROGRAMFILES64.$\r$\n$\r$\n\
      ${PRODUCT} is installed only under $PROGRAMFILES64, where only administrators \
      may change the programs." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
