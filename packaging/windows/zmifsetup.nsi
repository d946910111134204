; The Windows installer of zmifsetup: the window (zmifsetup.exe) and the
; command line (zmifctl.exe) under Program Files for every user of the
; machine, a Start-menu entry, and an uninstaller listed in Apps & features.
;
;   makensis -DVERSION=1.2.0 -DZMIFSETUP_EXE=path -DZMIFCTL_EXE=path
;            -DOUTFILE=path [-DICON=path.ico] zmifsetup.nsi
;
; packaging/windows/CMakeLists.txt runs it (target windows_installer).
; Silent install and uninstall: setup.exe /S, uninstall.exe /S.

!ifndef VERSION | ZMIFSETUP_EXE | ZMIFCTL_EXE | OUTFILE
  !error "define VERSION, ZMIFSETUP_EXE, ZMIFCTL_EXE and OUTFILE (makensis -DVERSION=...)"
!endif

!define PRODUCT "ZELMOR Ethernet Setup"
!define PUBLISHER "ZELMOR"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zmifsetup"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define NPCAP_DLL "$SYSDIR\Npcap\wpcap.dll"
!define NPCAP_URL "https://npcap.com/"

; A 64-bit installer for 64-bit programs: it sees the 64-bit Program Files,
; System32 and registry as they are, with no redirection.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma

Name "${PRODUCT}"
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

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ZELMOR. All rights reserved."

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; The programs load Npcap from System32\Npcap when they capture.  Without
; it they start but cannot search: say so, and install all the same.
Function WarnWithoutNpcap
  ${IfNot} ${FileExists} "${NPCAP_DLL}"
    DetailPrint "Npcap is not installed (${NPCAP_DLL} not found): install Npcap from ${NPCAP_URL}"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Npcap is not installed.$\r$\n$\r$\n\
      ${PRODUCT} needs it to find devices and to set them up. \
      Install Npcap from ${NPCAP_URL}" /SD IDOK
  ${EndIf}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "/oname=zmifsetup.exe" "${ZMIFSETUP_EXE}"
  File "/oname=zmifctl.exe" "${ZMIFCTL_EXE}"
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

  Call WarnWithoutNpcap
SectionEnd

; Exactly what the installer made, by name; the folder goes only when
; nothing else is left in it.
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\zmifsetup.exe"
  Delete "$INSTDIR\zmifctl.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
