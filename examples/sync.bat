@echo off
rem sync.bat: makes a backup folder the same as a source folder with
rem trevolk-list and trevolk, for cmd.exe on Windows.
rem
rem     sync.bat SOURCE BACKUP LISTS [/Y]
rem
rem SOURCE and BACKUP are the two trees, neither of them inside the other.
rem LISTS is a folder outside both (made if missing) that gets SOURCE.LST,
rem BACKUP.LST and the script, SYNC.BAT. Patterns in LISTS\EXCLUDE.TXT, one
rem a line, are left out of both lists alike. The script's summary is
rem shown, then the batch file pauses: Ctrl-C stops it there, any other key
rem runs the script. /Y runs it without the pause.
rem
rem Once the script has run, the backup is listed again, into AFTER.LST,
rem and what would still make it the same as the source is written to
rem AFTER.BAT, which is not run: when it is empty the backup is the same
rem (status 0); otherwise a command failed or a tree changed meanwhile,
rem and its summary is shown (status 1).
rem
rem Any program that ends with a status other than 0 stops the batch file,
rem before the script is written or run, or, after it ran, with status 1.
setlocal enableextensions disabledelayedexpansion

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
rem path: a space there would split a command in two. cmd.exe reads & and
rem ^ as its own there and in this file's messages alike, so they are
rem looked for first, in all three folders.
set "SOURCE=%~f1"
set "BACKUP=%~f2"
set "LISTS=%~f3"
set "FOLDER=%SOURCE%"
if not "%FOLDER:&=%%FOLDER:^=%"=="%FOLDER%%FOLDER%" goto cmd_syntax
set "FOLDER=%BACKUP%"
if not "%FOLDER:&=%%FOLDER:^=%"=="%FOLDER%%FOLDER%" goto cmd_syntax
set "FOLDER=%LISTS%"
if not "%FOLDER:&=%%FOLDER:^=%"=="%FOLDER%%FOLDER%" goto cmd_syntax
if not "%SOURCE: =%"=="%SOURCE%" goto spaced_source
if not "%BACKUP: =%"=="%BACKUP%" goto spaced_backup
set "SOURCE_PREFIX=%SOURCE%\"
if "%SOURCE:~-1%"=="\" set "SOURCE_PREFIX=%SOURCE%"
set "BACKUP_PREFIX=%BACKUP%\"
if "%BACKUP:~-1%"=="\" set "BACKUP_PREFIX=%BACKUP%"
set "LISTS_PREFIX=%LISTS%\"
if "%LISTS:~-1%"=="\" set "LISTS_PREFIX=%LISTS%"

rem A tree inside the other would be deleted or copied into itself by the
rem script, and lists inside a tree would be listed and then deleted, or
rem copied: nothing is listed or deleted then.
set "INNER=%SOURCE_PREFIX%"
set "OUTER=%BACKUP_PREFIX%"
call :lies_in
if defined WITHIN goto source_in_backup
set "INNER=%BACKUP_PREFIX%"
set "OUTER=%SOURCE_PREFIX%"
call :lies_in
if defined WITHIN goto backup_in_source
set "INNER=%LISTS_PREFIX%"
set "OUTER=%SOURCE_PREFIX%"
call :lies_in
if defined WITHIN goto lists_in_source
set "INNER=%LISTS_PREFIX%"
set "OUTER=%BACKUP_PREFIX%"
call :lies_in
if defined WITHIN goto lists_in_backup

if not exist "%LISTS%\" md "%LISTS%"
if errorlevel 1 goto no_lists
set "SCRIPT=%LISTS_PREFIX%SYNC.BAT"
set "AFTER_LIST=%LISTS_PREFIX%AFTER.LST"
set "AFTER_SCRIPT=%LISTS_PREFIX%AFTER.BAT"
rem No script from an earlier run is left to be run by mistake.
set "KEPT=%SCRIPT%"
if exist "%KEPT%" del "%KEPT%"
if exist "%KEPT%" goto script_kept
set "KEPT=%AFTER_SCRIPT%"
if exist "%KEPT%" del "%KEPT%"
if exist "%KEPT%" goto script_kept

set EXCLUDE=
if exist "%LISTS_PREFIX%EXCLUDE.TXT" set EXCLUDE=--exclude-from "%LISTS_PREFIX%EXCLUDE.TXT"

echo Listing %SOURCE%
"%LISTER%" %EXCLUDE% %SOURCE% "%LISTS_PREFIX%SOURCE.LST"
if errorlevel 1 goto failed
echo Listing %BACKUP%
"%LISTER%" %EXCLUDE% %BACKUP% "%LISTS_PREFIX%BACKUP.LST"
if errorlevel 1 goto failed
echo Writing %SCRIPT%
rem On a console, trevolk's summary of the script (3 copy, 1 del, ...)
rem shows here.
"%GENERATOR%" %SOURCE_PREFIX% "%LISTS_PREFIX%SOURCE.LST" %BACKUP_PREFIX% "%LISTS_PREFIX%BACKUP.LST" > "%SCRIPT%"
if errorlevel 1 goto failed

for %%s in ("%SCRIPT%") do if %%~zs==0 goto same
if not defined ASK goto run
echo To stop here, press Ctrl-C; to run %SCRIPT%, press any other key.
pause > nul
:run
rem Code page 932 makes cmd read the script's Shift_JIS names as such, for
rem the script alone; COPYCMD=/Y keeps copy from asking before it
rem overwrites a file.
call :read_code_page
chcp 932 > nul
set COPYCMD=/Y
call "%SCRIPT%"
if defined CODE_PAGE chcp %CODE_PAGE% > nul

rem Whatever a command of the script could not do (a file in use, a
rem folder filled meanwhile, a full disk) shows as a command still needed.
echo Listing %BACKUP% again
"%LISTER%" %EXCLUDE% %BACKUP% "%AFTER_LIST%"
if errorlevel 1 goto not_checked
echo Writing %AFTER_SCRIPT%
"%GENERATOR%" %SOURCE_PREFIX% "%LISTS_PREFIX%SOURCE.LST" %BACKUP_PREFIX% "%AFTER_LIST%" > "%AFTER_SCRIPT%"
if errorlevel 1 goto not_checked
for %%s in ("%AFTER_SCRIPT%") do if %%~zs==0 goto done
set /a COUNT_copy=0, COUNT_del=0, COUNT_md=0, COUNT_rd=0
for /f "usebackq tokens=1" %%c in ("%AFTER_SCRIPT%") do set /a COUNT_%%c+=1
>&2 echo sync.bat: %BACKUP% is not the same as %SOURCE%: a command of %SCRIPT% failed, or a tree changed while it ran.
>&2 echo sync.bat: still needed: %COUNT_copy% copy, %COUNT_del% del, %COUNT_md% md, %COUNT_rd% rd, in %AFTER_SCRIPT%, which was not run.
exit /b 1

:done
echo Done: %BACKUP% is the same as %SOURCE%.
exit /b 0

:same
echo %BACKUP% is already the same as %SOURCE%: nothing to do.
exit /b 0

:failed
>&2 echo sync.bat: stopped, status %errorlevel%: no script was run.
exit /b 1

:not_checked
>&2 echo sync.bat: stopped, status %errorlevel%, after %SCRIPT% ran: whether %BACKUP% is the same as %SOURCE% is not known.
exit /b 1

:spaced_source
>&2 echo sync.bat: %SOURCE% holds a space; give its folder a drive letter of its own (subst S: "%SOURCE%") and name that.
exit /b 1

:spaced_backup
>&2 echo sync.bat: %BACKUP% holds a space; give its folder a drive letter of its own (subst B: "%BACKUP%") and name that.
exit /b 1

:cmd_syntax
rem The folder is named as a for variable, which cmd does not read again.
for %%f in ("%FOLDER%") do >&2 echo sync.bat: %%~f holds an ampersand or a caret, which cmd.exe reads as its own; name a folder without them, or give it a drive letter of its own (subst).
exit /b 1

:source_in_backup
>&2 echo sync.bat: the source %SOURCE% %WITHIN% the backup %BACKUP%: the script would delete or overwrite it.
exit /b 1

:backup_in_source
>&2 echo sync.bat: the backup %BACKUP% %WITHIN% the source %SOURCE%: the script would copy the backup into itself.
exit /b 1

:lists_in_source
>&2 echo sync.bat: the lists folder %LISTS% %WITHIN% the source %SOURCE%: name a folder outside both trees.
exit /b 1

:lists_in_backup
>&2 echo sync.bat: the lists folder %LISTS% %WITHIN% the backup %BACKUP%: name a folder outside both trees.
exit /b 1

:no_lists
>&2 echo sync.bat: cannot make the folder %LISTS%
exit /b 1

:script_kept
>&2 echo sync.bat: cannot delete the earlier %KEPT%
exit /b 1

:usage
>&2 echo usage: sync.bat SOURCE BACKUP LISTS [/Y]
>&2 echo Makes BACKUP the same as SOURCE. LISTS is a folder outside both, for
>&2 echo the lists and the script; LISTS\EXCLUDE.TXT, if there, holds patterns
>&2 echo to leave out of both. /Y runs the script without pausing first.
exit /b 1

:lies_in
rem Sets WITHIN to "is" where INNER names the folder OUTER names, to "lies
rem inside" where INNER is a folder inside it, and to nothing otherwise.
rem Both end in \, so that C:\BAK2\ is not taken for a folder in C:\BAK\;
rem letters are compared case-blind, as Windows compares names, one
rem character at a time (a Japanese character is one, whatever its bytes).
set "WITHIN=is"
if /i "%INNER%"=="%OUTER%" exit /b 0
set "WITHIN="
:lies_in_next
if "%OUTER%"=="" goto lies_inside
if "%INNER%"=="" exit /b 0
if /i not "%INNER:~0,1%"=="%OUTER:~0,1%" exit /b 0
set "INNER=%INNER:~1%"
set "OUTER=%OUTER:~1%"
goto lies_in_next
:lies_inside
set "WITHIN=lies inside"
exit /b 0

:read_code_page
rem Sets CODE_PAGE to the console's code page, the number chcp shows after
rem its colon (in any language), or to nothing where it shows none.
set CODE_PAGE=
for /f "tokens=2 delims=:" %%p in ('chcp') do set "CODE_PAGE=%%p"
if not defined CODE_PAGE exit /b 0
set "CODE_PAGE=%CODE_PAGE: =%"
set "CODE_PAGE=%CODE_PAGE:.=%"
exit /b 0
