/* Plays a sound file to its end, as the platform's REXX scripts do:
     regina play.rexx FILE
   The file's extension names the device type (chime.flac: waveaudio). */
parse arg file
if file = '' then do
  call lineout 'stderr', 'usage: regina play.rexx FILE'
  exit 2
end
call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'
call mciRxInit

call send 'open "'file'" alias sound wait'
call send 'set sound time format milliseconds'
say file':' send('status sound length') 'ms'
/* With wait the script goes on when the sound has ended; without it the
   script would end first, and its devices, and the sound, with it. */
call send 'play sound wait'
call send 'close sound'
call mciRxExit
exit 0

/* Sends a command string; its reply, or the error text and an end. */
send: procedure
  parse arg command
  rc = mciRxSendString(command, 'reply', 0, 0)
  if rc <> 0 then do
    call mciRxGetErrorString rc, 'text'
    call lineout 'stderr', command':' text
    exit 1
  end
  return reply
