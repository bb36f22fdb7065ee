; The ionlog installer: the portable folder into Program Files, a Start-menu
; entry, the uninstaller registered with Windows' list of programs. /S installs
; and uninstalls silently. makensis -DVERSION=... -DCOMPANY=... -DCOPYRIGHT=...
; -DDIST=<folder> -DFILES=<list> -DOUTFILE=<setup.exe> ionlog.nsi; FILES holds a "Delete" line per file of the
; folder, so the uninstaller takes away what was installed and nothing else:
; data files and settings the operator made stay.
; 64-bit, as the programs: wine64 runs it without 32-bit wine.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include x64.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ionlog"

Name "ionlog ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ionlog"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${DIST}\ionlog.ico"
!define MUI_UNICON "${DIST}\ionlog.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

; The setup's version information, as Explorer shows it in its properties.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "ionlog"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "ionlog ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "ionlog"
  SetOutPath "$INSTDIR"
  File /r "${DIST}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Started in its own folder, which a normal user may not write: each user's
  ; settings go to that user's %APPDATA%\ionlog, data files to the Documents.
  CreateShortCut "$SMPROGRAMS\ionlog.lnk" "$INSTDIR\ionlog.exe" "" "$INSTDIR\ionlog.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ionlog"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ionlog.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "ionlog"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\ionlog.lnk"
  ; Only when empty: data files saved beside the program stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
