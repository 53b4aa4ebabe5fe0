@echo off
rem sync.bat: makes a backup folder the same as a source folder with
rem trevolk-list and trevolk, for cmd.exe on Windows.
rem
rem     sync.bat SOURCE BACKUP LISTS [/Y]
rem
rem SOURCE and BACKUP are the two trees. LISTS is a folder outside both
rem (made if missing) that gets SOURCE.LST, BACKUP.LST and the script,
rem SYNC.BAT. Patterns in LISTS\EXCLUDE.TXT, one a line, are left out of
rem both lists alike. The script's summary is shown, then the batch file
rem pauses: Ctrl-C stops it there, any other key runs the script. /Y runs
rem it without the pause.
rem
rem Any program that ends with a status other than 0 stops the batch file
rem before the script is written or run.
setlocal

if "%~3"=="" goto usage
if not "%~5"=="" goto usage
set "ASK=yes"
if /i "%~4"=="/Y" set "ASK="
if not "%~4"=="" if defined ASK goto usage

rem The programs beside this file, or else those on PATH.
set "LISTER=%~dp0trevolk-list.exe"
if not exist "%LISTER%" set "LISTER=trevolk-list.exe"
set "GENERATOR=%~dp0trevolk.exe"
if not exist "%GENERATOR%" set "GENERATOR=trevolk.exe"

rem The script names both trees as given here, unquoted, in front of every
rem path: a space there would split a command in two.
set "SOURCE=%~f1"
set "BACKUP=%~f2"
set "LISTS=%~f3"
if not "%SOURCE: =%"=="%SOURCE%" goto spaced_source
if not "%BACKUP: =%"=="%BACKUP%" goto spaced_backup
set "SOURCE_PREFIX=%SOURCE%\"
if "%SOURCE:~-1%"=="\" set "SOURCE_PREFIX=%SOURCE%"
set "BACKUP_PREFIX=%BACKUP%\"
if "%BACKUP:~-1%"=="\" set "BACKUP_PREFIX=%BACKUP%"

if not exist "%LISTS%\" md "%LISTS%"
if errorlevel 1 goto no_lists
set "SCRIPT=%LISTS%\SYNC.BAT"
rem No script from an earlier run is left to be run by mistake.
if exist "%SCRIPT%" del "%SCRIPT%"
if exist "%SCRIPT%" goto script_kept

set EXCLUDE=
if exist "%LISTS%\EXCLUDE.TXT" set EXCLUDE=--exclude-from "%LISTS%\EXCLUDE.TXT"

echo Listing %SOURCE%
"%LISTER%" %EXCLUDE% %SOURCE% "%LISTS%\SOURCE.LST"
if errorlevel 1 goto failed
echo Listing %BACKUP%
"%LISTER%" %EXCLUDE% %BACKUP% "%LISTS%\BACKUP.LST"
if errorlevel 1 goto failed
echo Writing %SCRIPT%
rem On a console, trevolk's summary of the script (3 copy, 1 del, ...)
rem shows here.
"%GENERATOR%" %SOURCE_PREFIX% "%LISTS%\SOURCE.LST" %BACKUP_PREFIX% "%LISTS%\BACKUP.LST" > "%SCRIPT%"
if errorlevel 1 goto failed

for %%s in ("%SCRIPT%") do if %%~zs==0 goto same
if not defined ASK goto run
echo To stop here, press Ctrl-C; to run %SCRIPT%, press any other key.
pause > nul
:run
rem Code page 932 makes cmd read the script's Shift_JIS names as such;
rem COPYCMD=/Y keeps copy from asking before it overwrites a file.
chcp 932 > nul
set COPYCMD=/Y
call "%SCRIPT%"
echo Done: %BACKUP% is the same as %SOURCE%.
exit /b 0

:same
echo %BACKUP% is already the same as %SOURCE%: nothing to do.
exit /b 0

:failed
>&2 echo sync.bat: stopped, status %errorlevel%: no script was run.
exit /b 1

:spaced_source
>&2 echo sync.bat: %SOURCE% holds a space; give its folder a drive letter of its own (subst S: "%SOURCE%") and name that.
exit /b 1

:spaced_backup
>&2 echo sync.bat: %BACKUP% holds a space; give its folder a drive letter of its own (subst B: "%BACKUP%") and name that.
exit /b 1

:no_lists
>&2 echo sync.bat: cannot make the folder %LISTS%
exit /b 1

:script_kept
>&2 echo sync.bat: cannot delete the earlier %SCRIPT%
exit /b 1

:usage
>&2 echo usage: sync.bat SOURCE BACKUP LISTS [/Y]
>&2 echo Makes BACKUP the same as SOURCE. LISTS is a folder outside both, for
>&2 echo the lists and the script; LISTS\EXCLUDE.TXT, if there, holds patterns
>&2 echo to leave out of both. /Y runs the script without pausing first.
exit /b 1
