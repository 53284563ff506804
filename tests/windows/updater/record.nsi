; A test installer: writes the command line it received to the file RECORD and ends.
Unicode true
Target amd64-unicode
SilentInstall silent
RequestExecutionLevel user
Name "Harbor update test"
OutFile "${OUT}"

Section
  FileOpen $0 "${RECORD}" w
  FileWrite $0 $CMDLINE
  FileClose $0
SectionEnd
