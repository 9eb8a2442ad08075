/* Lists the tracks of a disc image, and plays one:
     regina tracks.rexx IMAGE [TRACK]
   IMAGE is a cue sheet or a cdrdao .toc; each track's line gives its
   number, its length (minutes:seconds:frames) and its title, if the image
   has one. TRACK, when given, plays from its start to the next one's. */
parse arg image track .
if image = '' then do
  call lineout 'stderr', 'usage: regina tracks.rexx IMAGE [TRACK]'
  exit 2
end
call RxFuncAdd 'mciRxInit', 'MCIAPI', 'mciRxInit'
call mciRxInit

call send 'open "'image'" type cdaudio alias disc wait'
call send 'set disc time format msf'
tracks = send('status disc number of tracks')
do i = 1 to tracks
  say strip(right(i, 2)'  'send('status disc length track' i)'  'send('info disc title track' i), 'T')
end
if track <> '' then do
  call send 'set disc time format tmsf'
  if track < tracks then call send 'play disc from' track 'to' track + 1 'wait'
  else call send 'play disc from' track 'wait'
  say 'played track' track
end
call send 'close disc'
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
