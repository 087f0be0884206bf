; The installer of ktvcat for Windows (makensis, Debian's nsis): ktvcat.exe
; and mdbgen.exe with the licence texts into the user's programs folder
; (%LOCALAPPDATA%\Programs\ktvcat, no administrator needed), that folder on
; the user's PATH, and an uninstaller that takes both away again.
;
; makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> ktvcat.nsi

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
Name "ktvcat ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\ktvcat"
ShowInstDetails show

!include "WinMessages.nsh"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

!define ENVIRONMENT 'HKCU "Environment"'
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ktvcat"

; Removes every ";$INSTDIR" and "$INSTDIR;" (or the whole value when it is
; only $INSTDIR) from the user's PATH.
!macro RemoveFromPath UN
Function ${UN}RemoveFromPath
  ReadRegStr $0 ${ENVIRONMENT} "Path"
  StrCmp $0 "$INSTDIR" 0 +3
    DeleteRegValue ${ENVIRONMENT} "Path"
    Goto done
  StrCpy $1 ""            ; the new value
  StrCpy $2 0             ; where the current entry starts
  StrLen $3 $0
  StrCpy $4 0             ; the position
  loop:
    IntCmp $4 $3 last 0 last
    StrCpy $5 $0 1 $4
    StrCmp $5 ";" 0 next
      IntOp $6 $4 - $2
      StrCpy $7 $0 $6 $2
      StrCmp $7 "$INSTDIR" +3
        StrCmp $1 "" 0 +2
          StrCpy $1 "$7" +2
        StrCpy $1 "$1;$7"
      IntOp $2 $4 + 1
    next:
    IntOp $4 $4 + 1
    Goto loop
  last:
    IntOp $6 $4 - $2
    StrCpy $7 $0 $6 $2
    StrCmp $7 "$INSTDIR" written
    StrCmp $7 "" written
    StrCmp $1 "" 0 +3
      StrCpy $1 "$7"
      Goto written
    StrCpy $1 "$1;$7"
  written:
  WriteRegExpandStr ${ENVIRONMENT} "Path" "$1"
  done:
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro RemoveFromPath ""
!insertmacro RemoveFromPath "un."

Section "ktvcat"
  SetOutPath "$INSTDIR"
  File "${STAGE}\ktvcat.exe"
  File "${STAGE}\mdbgen.exe"
  File "${STAGE}\README.md"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; On the user's PATH, once.
  Call RemoveFromPath
  ReadRegStr $0 ${ENVIRONMENT} "Path"
  StrCmp $0 "" 0 +3
    WriteRegExpandStr ${ENVIRONMENT} "Path" "$INSTDIR"
    Goto +2
  WriteRegExpandStr ${ENVIRONMENT} "Path" "$0;$INSTDIR"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "ktvcat ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Call un.RemoveFromPath
  Delete "$INSTDIR\ktvcat.exe"
  Delete "$INSTDIR\mdbgen.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir /r "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
