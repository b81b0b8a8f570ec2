// node_environment.js: under node, the tool starts as the terminal tool does: with the
// process's environment (NESTMATE_PRINTER), emscripten's own starting empty; and with a
// standard stream that was closed at start closed, where node has already put /dev/null in
// its place (opened for reading and writing, as no shell redirection opens it), so that the
// tool finds it closed as the terminal tool does.
Module['preRun'] = [function () { Object.assign(ENV, process.env); }];
Module['onRuntimeInitialized'] = function () {
  const fs = require('fs');
  for (const fd of [0, 1, 2]) {
    try {
      const flags = /^flags:\s*([0-7]+)/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
      const readWrite = flags && (parseInt(flags[1], 8) & 3) === 2;
      if (readWrite && fs.readlinkSync(`/proc/self/fd/${fd}`) === '/dev/null') FS.closeStream(fd);
    } catch (e) { /* no such record on this system: the stream stays */ }
  }
};
