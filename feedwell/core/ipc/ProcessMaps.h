#pragma once
// Which processes map an open object's file, as Linux tells it: /proc/<pid>/maps names the device
// and inode of every file a process maps, also of one whose name was removed or replaced. The
// objects are this user's alone (mode 0600), so only this user's processes can map them.

// Whether a process other than this one maps the open file (descriptor); true too when the file or
// the processes cannot be looked at. Linux does not show the mappings of a process that made itself
// undumpable (an agent that keeps keys, say), nor those of another user's (which cannot open the
// objects): those are not counted.
bool AnotherProcessMaps(int descriptor);
