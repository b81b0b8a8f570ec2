// page.js: the page's side of the web machine (platform/web/host.cpp calls it as Module.page):
// the screen painted from the cells the program hands over, the keyboard's events queued for
// the program's waits, the printer panel and its saved file, the run's end and the next run,
// and a data file of the user's for it.
'use strict';
(() => {
  // The PC's 16 colours, in the order of its attribute bits.
  const kPalette = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
                    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  // The modifier bits the program reads (platform/web/browser_keys.h).
  const kShift = 0x01, kCtrl = 0x02, kAlt = 0x04, kAltGraph = 0x08, kCapsLock = 0x10, kNumLock = 0x20,
        kComposing = 0x40;
  const kCellAspect = 16 / 9;  // a cell's height over its width: 9 by 16 of the PC's pixels
  const kColumns = 80, kRows = 25;

  const $ = (id) => document.getElementById(id);
  const screen = $('screen'), cursor = $('cursor'), typing = $('typing'), tube = $('tube'), desk = $('desk');
  const statusText = $('status-text'), runAgain = $('run-again'), paper = $('paper'), save = $('save-printout');

  // --- The screen --------------------------------------------------------------------------
  const style = document.createElement('style');
  // A black background is the screen's own, left unpainted so that no row hides the descenders
  // of the row above.
  style.textContent = kPalette.map((c, i) => `.f${i}{color:${c}}` + (i > 0 ? `.b${i}{background:${c}}` : '')).join('');
  document.head.appendChild(style);

  let rows = [];           // the row elements, top first
  let shown = null;        // the cells last painted, as the program packs them
  let cell = {width: 9, height: 16};

  // The rows as elements with a line feed between them, so that the screen's text is its rows.
  function makeRows(height) {
    screen.textContent = '';
    rows = [];
    for (let r = 0; r < height; ++r) {
      const row = document.createElement('span');
      row.className = 'row';
      screen.appendChild(row);
      rows.push(row);
      if (r + 1 < height) screen.appendChild(document.createTextNode('\n'));
    }
    shown = null;
  }

  const kEscapes = {'&': '&amp;', '<': '&lt;', '>': '&gt;'};
  // One row's markup: a span for each run of cells with the same attribute.
  function rowMarkup(cells, from, width) {
    let html = '', run = '', attr = -1;
    const close = () => {
      if (attr < 0) return;
      const blink = attr & 0x80 ? ' k' : '';
      html += `<span class="f${attr & 15} b${(attr >> 4) & 7}${blink}">${run}</span>`;
    };
    for (let c = 0; c < width; ++c) {
      const packed = cells[from + c], a = packed & 0xff, glyph = String.fromCodePoint(packed >>> 8);
      if (a !== attr) { close(); attr = a; run = ''; }
      run += kEscapes[glyph] || glyph;
    }
    close();
    return html;
  }

  function sameRow(cells, from, width) {
    if (!shown) return false;
    for (let c = from; c < from + width; ++c) if (shown[c] !== cells[c]) return false;
    return true;
  }

  // The PC's cursor: two lines at the bottom of the cell in overwrite, its lower half in
  // insert, in the colour of the cell's character.
  function placeCursor(cells, width, row, column, visible, half) {
    cursor.classList.toggle('on', !!visible);
    if (!visible) return;
    const lines = half ? 8 : 2, top = half ? 8 : 13;
    const unit = cell.height / 16;
    const packed = cells[(row - 1) * width + (column - 1)] || 7;
    cursor.style.left = `${(column - 1) * cell.width}px`;
    cursor.style.top = `${(row - 1) * cell.height + top * unit}px`;
    cursor.style.width = `${cell.width}px`;
    cursor.style.height = `${lines * unit}px`;
    cursor.style.background = kPalette[packed & 15];
    cursor.dataset.row = row;
    cursor.dataset.column = column;
    cursor.dataset.shape = half ? 'half-block' : 'underline';
    // A new place shows the cursor at once, as the PC's does.
    cursor.style.animation = 'none';
    void cursor.offsetWidth;
    cursor.style.animation = '';
  }

  function paint(cells, width, height, row, column, visible, half) {
    if (rows.length !== height) makeRows(height);
    for (let r = 0; r < height; ++r) {
      if (!sameRow(cells, r * width, width)) rows[r].innerHTML = rowMarkup(cells, r * width, width);
    }
    shown = Uint32Array.from(cells);
    placeCursor(cells, width, row, column, visible, half);
    if (window.nestmateFirstFrame === undefined) window.nestmateFirstFrame = performance.now();
  }

  // The largest whole screen that fits the window, the same scale across and down.
  function fit() {
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(kColumns);
    probe.style.cssText = 'position:absolute;visibility:hidden;font-size:100px;white-space:pre';
    probe.style.fontFamily = getComputedStyle(screen).fontFamily;
    document.body.appendChild(probe);
    const perPx = probe.getBoundingClientRect().width / kColumns / 100;  // a glyph's width per px of font
    probe.remove();
    const room = $('machine').getBoundingClientRect().width;
    const controls = $('controls').offsetHeight + $('status').offsetHeight + 40;
    const across = room / kColumns, down = (window.innerHeight - controls) / kRows / kCellAspect;
    const width = Math.max(3, Math.min(across, Math.max(down, across * 0.5)));
    cell = {width: width, height: width * kCellAspect};
    screen.style.fontSize = `${width / perPx}px`;
    screen.style.lineHeight = `${cell.height}px`;
    screen.style.width = `${width * kColumns}px`;
    screen.style.height = `${cell.height * kRows}px`;
    if (cursor.dataset.row && shown) {
      placeCursor(shown, kColumns, +cursor.dataset.row, +cursor.dataset.column, cursor.classList.contains('on'),
                  cursor.dataset.shape === 'half-block');
    }
  }

  // --- The keyboard ------------------------------------------------------------------------
  let events = [];     // key events not yet taken: [down, keyCode, location, character, modifiers]
  let waiter = null;   // the program's wait for the next event, while it waits

  function pushEvent(event) {
    events.push(event);
    if (waiter) waiter(true);
  }

  function awaitKeyEvent(timeoutMs) {
    if (events.length > 0) return Promise.resolve(true);
    return new Promise((resolve) => {
      let timer = null;
      waiter = (got) => { waiter = null; if (timer !== null) clearTimeout(timer); resolve(got); };
      if (timeoutMs >= 0) timer = setTimeout(() => waiter && waiter(false), timeoutMs);
    });
  }

  function modifiersOf(e) {
    let m = 0;
    if (e.shiftKey) m |= kShift;
    if (e.ctrlKey) m |= kCtrl;
    if (e.altKey) m |= kAlt;
    if (e.getModifierState && e.getModifierState('AltGraph')) m |= kAltGraph;
    if (e.getModifierState && e.getModifierState('CapsLock')) m |= kCapsLock;
    if (e.getModifierState && e.getModifierState('NumLock')) m |= kNumLock;
    if (e.isComposing || e.key === 'Dead' || e.keyCode === 229) m |= kComposing;
    return m;
  }

  // The character a key types, as one UTF-16 unit (the first of a pair); 0 for a key's name.
  function characterOf(key) {
    return key && [...key].length === 1 ? key.charCodeAt(0) : 0;
  }

  // Keys the browser keeps: its own full screen and its developer tools.
  function browsersOwn(e) {
    return e.keyCode === 122 || e.keyCode === 123 || e.metaKey;
  }

  function onKey(e, down) {
    if (browsersOwn(e)) return;
    if (e.isComposing || e.keyCode === 229) return;  // the text comes with the input events
    e.preventDefault();
    pushEvent([down ? 1 : 0, e.keyCode, e.location, characterOf(e.key), modifiersOf(e)]);
  }

  // A key down and up, as the keyboard sends them.
  function pressKey(keyCode, ch, modifiers, location = 0) {
    pushEvent([1, keyCode, location, ch, modifiers]);
    pushEvent([0, keyCode, location, ch, modifiers]);
  }

  // Text typed into the field or pasted, as typed keys: a line end as Enter (CR LF once),
  // a tab as Tab, every other character as itself.
  function typeText(text) {
    let afterCr = false;
    for (const ch of text) {
      if (ch === '\n' && afterCr) { afterCr = false; continue; }
      afterCr = ch === '\r';
      if (ch === '\r' || ch === '\n') pressKey(13, 13, 0);
      else if (ch === '\t') pressKey(9, 9, 0);
      else for (let i = 0; i < ch.length; ++i) pushEvent([1, 0, 0, ch.charCodeAt(i), 0]);
    }
  }

  // The on-page keys: the same events as the real keys', modifiers included.
  const kStripKeys = {
    'ctrl-t': () => { pushEvent([1, 17, 1, 0, kCtrl]); pressKey(84, 116, kCtrl); pushEvent([0, 17, 1, 0, 0]); },
    'break': () => { pushEvent([1, 17, 1, 0, kCtrl]); pressKey(3, 0, kCtrl); pushEvent([0, 17, 1, 0, 0]); },
    'pause': () => pressKey(19, 0, 0),
    'ins': () => pressKey(45, 0, 0),
  };

  typing.addEventListener('keydown', (e) => onKey(e, true));
  typing.addEventListener('keyup', (e) => onKey(e, false));
  typing.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'insertText' && e.data) typeText(e.data);
    else if (e.inputType === 'deleteContentBackward') pressKey(8, 8, 0);
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') pressKey(13, 13, 0);
    else return;  // a composition goes on; its text comes at its end
    e.preventDefault();
  });
  // The field always holds one blank before the caret, so that a phone's keyboard has
  // something to delete and sends its Backspace even when nothing was typed.
  const resetField = () => { typing.value = ' '; typing.setSelectionRange(1, 1); };
  typing.addEventListener('compositionend', (e) => { if (e.data) typeText(e.data); resetField(); });
  typing.addEventListener('input', resetField);
  typing.addEventListener('paste', (e) => {
    e.preventDefault();
    typeText(e.clipboardData.getData('text/plain'));
  });
  typing.addEventListener('focus', () => { tube.classList.add('focused'); resetField(); });
  typing.addEventListener('blur', () => tube.classList.remove('focused'));
  // A click (or a tap, which opens a phone's keyboard) gives the keyboard to the screen, but
  // not one that ends a selection of its text, which stays to be copied.
  tube.addEventListener('click', () => {
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed) return;
    typing.focus({preventScroll: true});
  });
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('click', () => { kStripKeys[button.dataset.key](); typing.focus({preventScroll: true}); });
  }
  // Full screen, with the keys the browser keeps for itself outside it (Ctrl+T, Ctrl+W,
  // Ctrl+N, Esc) taken for the tool where the browser lets a page lock the keyboard.
  $('fullscreen').addEventListener('click', async () => {
    try {
      await document.documentElement.requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
    } catch (e) { /* the browser said no: the page goes on as it is */ }
    typing.focus({preventScroll: true});
  });

  // --- The bell ----------------------------------------------------------------------------
  let audio = null;
  function bell() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      gain.gain.value = 0.05;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.2);
    } catch (e) { /* no sound to be had */ }
  }

  // --- The printer -------------------------------------------------------------------------
  const printed = [];   // every byte printed since the page opened
  let unshown = '';     // text printed and not yet in the panel
  let pendingShow = false;
  let afterCr = false;

  function showPrinted() {
    pendingShow = false;
    const parts = unshown.split('\f');
    unshown = '';
    parts.forEach((text, i) => {
      if (i > 0) { const end = document.createElement('span'); end.className = 'page-end'; paper.appendChild(end); }
      if (text) paper.appendChild(document.createTextNode(text));
    });
    paper.scrollTop = paper.scrollHeight;
    save.disabled = printed.length === 0;
  }

  // One byte to the printer: kept as it came for the saved file, and shown as the printer
  // would lay it out (a line end as a new line, a form feed as the end of a page).
  function print(byte, glyph) {
    printed.push(byte);
    if (byte === 13) afterCr = true;
    else if (byte === 10) { unshown += '\n'; afterCr = false; }
    else {
      if (afterCr) unshown += '\n';
      afterCr = false;
      unshown += byte === 12 ? '\f' : String.fromCodePoint(glyph);
    }
    if (!pendingShow) { pendingShow = true; setTimeout(showPrinted, 0); }
  }

  save.addEventListener('click', () => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([new Uint8Array(printed)], {type: 'application/octet-stream'}));
    link.download = 'nestmate.prn';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  // --- Runs --------------------------------------------------------------------------------
  // The program's WebAssembly, unpacked and compiled once for every run of the page.
  let compiled = null;
  function program() {
    if (!compiled) {
      const packed = Uint8Array.from(atob(kNestmateProgram), (c) => c.charCodeAt(0));
      const unpacked = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
      compiled = new Response(unpacked).arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    }
    return compiled;
  }
  // Emscripten's hook for making the program's instance: from the module compiled here.
  function instantiate(imports, receive) {
    program().then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receive(instance))
      .catch((e) => { statusText.textContent = `The program could not start: ${e}`; });
    return {};
  }

  let current = null;   // the run under way: its page object, until it ends
  let ownData = null;   // {name, bytes}: the user's data file for the runs from now on

  function ended(run, status, why) {
    if (current !== run) return;
    current = null;
    cursor.classList.remove('on');
    statusText.textContent = why ? `The run failed: ${why}` : `The run ended with exit status ${status}.`;
    statusText.dataset.status = why ? 'failed' : String(status);
    runAgain.textContent = 'Run again';
    runAgain.hidden = false;
  }

  function start() {
    events = [];
    waiter = null;
    runAgain.hidden = true;
    statusText.textContent = ownData ? `Running on ${ownData.name}.` : 'Running.';
    delete statusText.dataset.status;
    // A run that was dropped for a new one paints nothing more and waits for ever.
    const run = {
      paint: (...a) => { if (current === run) paint(...a); },
      bell: () => { if (current === run) bell(); },
      awaitKeyEvent: (t) => current === run ? awaitKeyEvent(t) : new Promise(() => {}),
      takeKeyEvent: () => (current === run ? events.shift() : undefined),
      print: (b, g) => { if (current === run) print(b, g); },
    };
    current = run;
    const data = ownData;
    Nestmate({
      page: run,
      instantiateWasm: instantiate,
      preRun: [(module) => { if (data) module.FS.writeFile('/nestmate.dat', data.bytes); }],
      onExit: (status) => ended(run, status),
      onAbort: (what) => ended(run, null, String(what)),
      print: () => {},
      printErr: (text) => console.error(text),
    });
  }
  // The program's end leaves through an exception of emscripten's, which is no fault.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
  runAgain.addEventListener('click', () => { start(); typing.focus({preventScroll: true}); });

  // --- A data file of the user's -----------------------------------------------------------
  async function takeDataFile(file) {
    if (!file) return;
    ownData = {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
    statusText.textContent = `${file.name} (${ownData.bytes.length} bytes) is the data file from the next run on.`;
    runAgain.hidden = false;
    runAgain.textContent = current ? 'Run it now' : 'Run again';
  }
  $('data-file').addEventListener('change', (e) => takeDataFile(e.target.files[0]));
  desk.addEventListener('dragover', (e) => { e.preventDefault(); desk.classList.add('dropping'); });
  desk.addEventListener('dragleave', () => desk.classList.remove('dropping'));
  desk.addEventListener('drop', (e) => {
    e.preventDefault();
    desk.classList.remove('dropping');
    takeDataFile(e.dataTransfer.files[0]);
  });

  makeRows(kRows);
  fit();
  window.addEventListener('resize', fit);
  typing.focus({preventScroll: true});
  start();
})();
