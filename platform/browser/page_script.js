// The program's side in each frame's isolated world, where page scripts reach neither
// its functions nor its binding. TOKEN and BINDING are filled in by the program.
// snapshot() lists the document's elements and texts in document order (with
// attributes, values, selection, form owners and the program's marks, which only this
// world holds), counts a new generation whenever the structure changed, numbers each
// snapshot and tells the number of the program's last change applied here; asked with
// the number of the snapshot before it, it lists only what changed since. Asked to
// look, it also tells which controls a person does not see (in "h", by their entries):
// the costliest part, read from the live layout every time it is asked.
// apply() and send() act on an element of the current generation only. In the top
// frame, whose forms and fields are the ones the program listens to, submits and
// context menus are reported through the binding with a snapshot of their own (only
// those the user made: events a page script dispatches, and submits its script makes,
// are not reported); a submit the page did not handle itself waits for the program's
// answer before it is sent. A frame's submit goes on as the person made it. The top
// frame also reports when its page starts or stops being seen (another tab in front,
// the window minimised).
(() => {
  if (globalThis.__pellix) return;
  const token = TOKEN;
  const controls = new Set(['input', 'select', 'textarea', 'button']);
  const marks = new WeakMap();
  // Whether a person cannot see a control, from the live layout: hidden by style or
  // by an element around it (aria-hidden too), without size (its border and padding
  // aside: they show no value), off the page, clipped away by an element around it,
  // or covered by another element (a label of its own aside). Looks holds what one
  // snapshot has learnt of each element, shared by the controls it holds; View what it
  // has read of the page as a whole (viewOf), once for all of them. Styles keeps each
  // element's computed style, which stays live, for later looks. Each read of the
  // page is a call into the browser, the look's whole cost: what the snapshot already
  // holds (attributes) is not read again, and a box's sides are read once.
  const styles = new WeakMap();
  const styleOf = a => {
    let style = styles.get(a);
    if (!style) styles.set(a, style = getComputedStyle(a));
    return style;
  };
  // From the element's entry, which holds its attributes as they are now.
  const ariaHidden = a => {
    const i = walked.entryOf.get(a);
    return (i === undefined ? attributesOf(a) : sent[i].a)
        .some(([name, value]) => name.toLowerCase() === 'aria-hidden' && value.toLowerCase() === 'true');
  };
  const lookOf = (a, looks) => {
    let look = looks.get(a);
    if (look) return look;
    const style = styleOf(a);
    const clipText = style.clip, clipPathText = style.clipPath;
    const clip = clipText !== 'auto' && /^rect\(([-\d.]+)px,? ([-\d.]+)px,? ([-\d.]+)px,? ([-\d.]+)px\)$/.exec(clipText);
    const inset = clipPathText !== 'none' && /^inset\(([\d.]+)%/.exec(clipPathText);
    look = {
      element: a,
      style,
      hidden: ariaHidden(a),
      cut: !!(clip && (clip[2] - clip[4] < 4 || clip[3] - clip[1] < 4)) || !!(inset && +inset[1] >= 50),
    };
    looks.set(a, look);
    return look;
  };
  // An element's box, read when asked (of a control, and of an element that clips).
  const boxOf = look => {
    if (!look.box) {
      const {left, top, right, bottom} = look.element.getBoundingClientRect();
      look.box = {left, top, right, bottom};
    }
    return look.box;
  };
  // Whether an element clips what it holds (asked of elements around a control only).
  const clips = look => (look.clips ??= look.style.overflowX !== 'visible' || look.style.overflowY !== 'visible');
  // What an element and those around it do to what it holds: whether one of them hides
  // it (aria-hidden, clipped away), and the part of the page their clipping leaves it
  // (null where none clips). Learnt once for each element, for all it holds; asked
  // above the document's root element (no element), nothing.
  const nothingAround = {hides: false, clip: null};
  const aroundOf = (a, looks) => {
    if (!a) return nothingAround;
    const look = lookOf(a, looks);
    if (look.around) return look.around;
    const outer = aroundOf(a.parentElement, looks);
    let clip = outer.clip;
    if (clips(look)) {
      const b = boxOf(look);
      clip = clip ? {left: Math.max(clip.left, b.left), top: Math.max(clip.top, b.top),
                     right: Math.min(clip.right, b.right), bottom: Math.min(clip.bottom, b.bottom)} : b;
    }
    return look.around = {hides: outer.hides || look.hidden || look.cut, clip};
  };
  const viewOf = () => {
    const root = document.documentElement;
    return {width: root ? root.scrollWidth : 0, height: root ? root.scrollHeight : 0,
            x: scrollX, y: scrollY, right: innerWidth, bottom: innerHeight};
  };
  const unseen = (e, looks, view) => {
    if (!e.checkVisibility({opacityProperty: true, visibilityProperty: true, contentVisibilityAuto: true})) return true;
    const own = lookOf(e, looks), r = boxOf(own);
    if (r.right - r.left < 4 || r.bottom - r.top < 4) return true;
    // The sides from the shorthand (one read instead of four), as CSS gives them: top,
    // right, bottom, left, each missing one as its opposite.
    const [padTop, padRight = padTop, padBottom = padTop, padLeft = padRight] = own.style.padding.split(' ').map(parseFloat);
    if (e.clientWidth - padLeft - padRight < 1 || e.clientHeight - padTop - padBottom < 1) return true;
    if (r.right + view.x <= 0 || r.bottom + view.y <= 0 ||
        r.left + view.x >= view.width || r.top + view.y >= view.height) return true;
    if (own.hidden || own.cut) return true;
    const around = aroundOf(e.parentElement, looks);
    if (around.hides) return true;
    const clip = around.clip || r;
    const left = Math.max(r.left, clip.left), top = Math.max(r.top, clip.top);
    const right = Math.min(r.right, clip.right), bottom = Math.min(r.bottom, clip.bottom);
    if (right - left < 4 || bottom - top < 4) return true;
    const x = (left + right) / 2, y = (top + bottom) / 2;
    if (x < 0 || y < 0 || x >= view.right || y >= view.bottom) return false;
    const front = document.elementFromPoint(x, y);
    if (!front || front === e || e.contains(front)) return false;
    return !Array.from(e.labels || []).some(label => label.contains(front));
  };
  // The entries of the controls a person does not see, of those of the last walk.
  const unseenControls = () => {
    const looks = new Map(), view = viewOf();
    return walked.controls.filter(i => unseen(walked.nodes[i], looks, view));
  };
  // An element's attributes as [name, value] pairs, in order. Read by their names:
  // node.attributes makes an object for each attribute it gives, which costs several
  // times as much on a large page. getAttribute finds the first attribute of a name,
  // and on an HTML element only in lower case: an element whose attributes, set through
  // setAttributeNS, share a name or have capitals is read through its objects.
  const attributesOf = node => {
    const names = node.getAttributeNames();
    const pairs = names.map(name => [name, node.getAttribute(name)]);
    if (pairs.some(([, value]) => value === null) || (names.length > 1 && new Set(names).size < names.length))
      return Array.from(node.attributes, a => [a.name, a.value]);
    return pairs;
  };
  // An entry of the snapshot: a text, or an element with what the program reads of it
  // (its form owner aside, which may come later in the document). Attributes, when
  // given, are the element's as they are (none changed since they were read).
  const describe = (node, p, attributes) => {
    if (node.nodeType === 3) return {x: node.data, p};
    const entry = {e: node.localName, p, a: attributes || attributesOf(node)};
    if (node.localName === 'input') {
      entry.v = node.value;
      entry.d = node.type !== 'checkbox' && node.type !== 'radio' && node.value !== (node.getAttribute('value') ?? '');
    }
    if (node.localName === 'option') entry.s = node.selected;
    if (marks.has(node)) entry.m = marks.get(node);
    return entry;
  };
  // Whether two entries (or parts of them) say the same. Arrays (attributes, marks) go
  // by index: their keys as texts would cost a string for each.
  const same = (x, y) => {
    if (x === y) return true;
    if (typeof x !== 'object' || typeof y !== 'object' || !x || !y || Array.isArray(x) !== Array.isArray(y)) return false;
    if (Array.isArray(x)) return x.length === y.length && x.every((each, k) => same(each, y[k]));
    const keys = Object.keys(x);
    return keys.length === Object.keys(y).length && keys.every(k => Object.hasOwn(y, k) && same(x[k], y[k]));
  };
  // What changed in the page since the last snapshot, as its mutations tell: elements
  // or texts came or went (a new walk), or attributes and texts of these nodes changed.
  // Values and selection change without a mutation: controls and options are looked at
  // again every time (their attributes only when a mutation tells, as those of any
  // node; whether they are seen whenever a snapshot looks). The program's own changes
  // are listed unless they left what the program's copy holds (it holds what the
  // program wrote). Until the next walk after a change of structure (a page loading,
  // say) nothing more needs watching.
  let structural = true, dirty = new Set(), wrote = new Map();
  const noted = records => {
    for (const record of records) {
      if (record.type === 'childList') {
        structural = true;
        observer.disconnect();
        return;
      }
      dirty.add(record.target);
    }
  };
  const observer = new MutationObserver(noted);
  const watch = () => observer.observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
  // The last walk of the page: its nodes in document order, each one's entry number,
  // each element's number, and the entries of the controls and options. With the
  // entries of the last snapshot sent and its number: a snapshot asked by
  // the holder of the last one sends only the entries that differ from it.
  let elements = [], signature = '', generation = 0, applied = 0;
  let walked = null, sent = [], sentNumber = 0;
  // Each form and input keeps a number of its own for the document's life, told with
  // every snapshot that lists every entry: a copy the program builds anew (after the
  // page changed its structure) gives what listens to an element of the copy before
  // to the element that stands for the same one. The document's own number keeps the
  // numbers of two documents apart.
  const documentKey = Math.floor(Math.random() * 2 ** 52) + 1;
  const keys = new WeakMap();
  let lastKey = 0;
  const keyOf = node => {
    let key = keys.get(node);
    if (key === undefined) keys.set(node, key = ++lastKey);
    return key;
  };
  const walk = () => {
    const nodes = [], parents = [], list = [], at = new Map(), entryOf = new Map(), entries = [], shape = [];
    const owned = [], watched = [], listened = [];
    const root = document.documentElement;
    if (root) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      for (let node = root; node; node = walker.nextNode()) {
        const up = node.parentElement, p = up && at.has(up) ? at.get(up) : -1;
        entryOf.set(node, entries.length);
        nodes.push(node);
        parents.push(p);
        if (node.nodeType === 3) { entries.push(describe(node, p)); shape.push('#' + p); continue; }
        at.set(node, list.length);
        list.push(node);
        shape.push(node.localName + p);
        if (controls.has(node.localName)) owned.push(entries.length);
        if (controls.has(node.localName) || node.localName === 'option') watched.push(entries.length);
        if (node.localName === 'form' || node.localName === 'input') listened.push(entries.length);
        entries.push(describe(node, p));
      }
    }
    // A control's form may come after it (a form attribute names a later one).
    for (const i of owned) entries[i].f = formOf(nodes[i], at);
    const joined = shape.join(',');
    if (joined !== signature) { signature = joined; generation++; }
    elements = list;
    walked = {url: document.URL, nodes, parents, at, entryOf, watched, controls: owned, listened};
    return entries;
  };
  const formOf = (control, at) => {
    const form = control.form;
    return form && at.has(form) ? at.get(form) : -1;
  };
  // The entries that may have changed since the last walk, described again.
  // An element the program changed is listed unless it holds what the program's copy
  // holds: the entry sent before with the program's state over it (after a write of
  // marks alone that the page left as it was, that entry with the new marks, not
  // described again). The options of a select whose choice it changed (on the select
  // or by choosing an option) are listed too unless each is chosen as the program
  // chose: a page's listener that sets the choice back leaves them as they were sent
  // before.
  const holds = (before, state, entry) => {
    if (before === undefined || (entry.e === 'input' && !('v' in state))) return false;
    // Without a delete, which would leave the object slow to read.
    const {m: _, ...held} = before;
    held.a = state.a;
    if (state.m.length) held.m = state.m;
    if ('v' in state) { held.v = state.v; held.d = true; }
    if ('s' in state) held.s = state.s;
    return same(held, entry);
  };
  // Whether a write changed nothing of what its element's entry sent before says but
  // the marks, which live in this world alone: the same attributes (its write kept the
  // copy's), value and choice. A refill often only marks its fields anew.
  const marksOnly = (state, before) => state.a === before.a &&
      (before.e !== 'input' || ('v' in state && state.v === before.v && before.d === true)) &&
      (!('s' in state) || state.s === before.s);
  const chosenBy = (select, x, chosen) => {
    Array.from(select.options, (option, k) => {
      if (walked.entryOf.has(option)) chosen.set(walked.entryOf.get(option), k === x);
    });
  };
  // Whether a node no mutation touched, and the program wrote nothing of but its marks,
  // still says what its entry sent said: only its value, choice and form owner can
  // change unseen.
  const holdsAsSent = (node, before) => {
    if (node.localName === 'input' && node.value !== before.v) return false;
    if (node.localName === 'option' && node.selected !== before.s) return false;
    return !controls.has(node.localName) || formOf(node, walked.at) === before.f;
  };
  const changes = () => {
    const again = new Set(walked.watched), forced = new Map();
    const chosen = new Map();
    for (const node of dirty) if (walked.entryOf.has(node)) again.add(walked.entryOf.get(node));
    for (const [node, state] of wrote) {
      if (!walked.entryOf.has(node)) continue;
      forced.set(walked.entryOf.get(node), state);
      if ('x' in state && node.localName === 'select') chosenBy(node, state.x, chosen);
      // Choosing an option of a single select takes the choice from the others too.
      const select = state.s === true && node.localName === 'option' && node.closest('select');
      if (select && !select.multiple) chosenBy(select, node.index, chosen);
    }
    const listed = [];
    for (const i of new Set([...again, ...forced.keys()])) {
      const node = walked.nodes[i], before = sent[i], state = forced.get(i);
      if (before && !dirty.has(node) && (!state || marksOnly(state, before)) &&
          (!chosen.has(i) || before.s === chosen.get(i)) && holdsAsSent(node, before)) {
        if (state && state.m.length) before.m = state.m;
        continue;
      }
      const entry = describe(node, walked.parents[i], dirty.has(node) || !before ? null : before.a);
      if (node.nodeType === 1 && controls.has(node.localName)) entry.f = formOf(node, walked.at);
      const stale = forced.has(i) ? !holds(before, forced.get(i), entry) : !same(entry, before);
      if (stale || (chosen.has(i) && entry.s !== chosen.get(i))) listed.push([i, entry]);
      sent[i] = entry;
    }
    return listed;
  };
  const snapshot = (held, looking) => {
    noted(observer.takeRecords());
    const answer = {g: generation, u: document.URL, c: applied, s: sentNumber + 1};
    if (!structural && walked && held === sentNumber && walked.url === document.URL) {
      answer.b = held;
      answer.d = changes();
    } else {
      structural = false;
      watch();
      const entries = walk();
      sent = entries.slice();
      const k = walked.listened.map(i => [i, keyOf(walked.nodes[i])]);
      Object.assign(answer, {g: generation, n: entries, o: documentKey, k});
    }
    if (looking) answer.h = unseenControls();
    dirty = new Set();
    wrote = new Map();
    sentNumber = answer.s;
    return answer;
  };
  const current = (g, i) => g === generation && elements[i] && elements[i].isConnected ? elements[i] : null;
  // What the program changes of an element is what its write holds apart from the
  // program's copy before it: its last write since the last snapshot, or what that
  // snapshot told. The rest of the write is the copy as it was, which the page may
  // have changed since: that is left as the page holds it. A write leaves out what it
  // holds as that copy does: the attributes, any mark (it lists those it changed or
  // added), the value (null in its place).
  const changeAttributes = (e, before, after) => {
    const kept = new Set(after.map(([n]) => n.toLowerCase()));
    for (const [n] of before) if (!kept.has(n.toLowerCase())) e.removeAttribute(n);
    const held = new Map(before.map(([n, v]) => [n.toLowerCase(), v]));
    for (const [n, v] of after) {
      if (held.get(n.toLowerCase()) === v) continue;
      try { if (e.getAttribute(n) !== v) e.setAttribute(n, v); } catch (_) {}
    }
  };
  const withMarks = (before = [], changed) => {
    if (!changed.length) return before;
    const marks = before.slice();
    for (const mark of changed) {
      const at = marks.findIndex(([name]) => name === mark[0]);
      if (at < 0) marks.push(mark); else marks[at] = mark;
    }
    return marks;
  };
  const change = (g, i, state) => {
    const e = current(g, i);
    if (!e) return;
    const last = wrote.get(e), told = sent[walked.entryOf.get(e)] ?? {a: []};
    const earlier = key => (last && key in last ? last : told)[key];
    state.a ??= earlier('a');
    state.m = withMarks(earlier('m'), state.m);
    if (state.v === null) state.v = earlier('v');
    if (!same(state.a, earlier('a'))) changeAttributes(e, earlier('a'), state.a);
    if (state.m.length) marks.set(e, state.m);
    wrote.set(e, state);
    // A value or choice the program changes is told to the page's listeners as a
    // person's edit would be, at once, whichever batch it comes in; one it leaves as it
    // was is not. Choosing an option changes its select's choice.
    let edited = null;
    if ('v' in state && state.v !== earlier('v') && e.value !== state.v) { e.value = state.v; edited = e; }
    if ('s' in state && e.selected !== state.s) { e.selected = state.s; edited = e.closest('select'); }
    if ('x' in state && e.selectedIndex !== state.x) { e.selectedIndex = state.x; edited = e; }
    if (edited) {
      edited.dispatchEvent(new Event('input', {bubbles: true}));
      edited.dispatchEvent(new Event('change', {bubbles: true}));
    }
  };
  // The program's changes come as JSON text, in pieces when long (the protocol carries
  // many short messages far faster than one long one): the pieces staged for the batch
  // numbered Last, then its final piece. Pieces of another batch (one whose final piece
  // never came) are dropped. The batch lists its texts once ("t"); its changes ("c")
  // name them by number.
  let staged = {last: null, pieces: []};
  const stage = (piece, last) => {
    if (staged.last !== last) staged = {last, pieces: []};
    staged.pieces.push(piece);
  };
  const take = (piece, last) => {
    const pieces = staged.last === last ? staged.pieces : [];
    staged = {last: null, pieces: []};
    pieces.push(piece);
    const {t, c} = JSON.parse(pieces.join(''));
    // In place: new arrays for each attribute and mark cost more than the parse.
    for (const [, , state] of c) {
      for (const pair of state.a ?? []) { pair[0] = t[pair[0]]; pair[1] = t[pair[1]]; }
      for (const mark of state.m) { mark[0] = t[mark[0]]; mark[2] = t[mark[2]]; }
      if ('v' in state) state.v = state.v < 0 ? null : t[state.v];
    }
    return c;
  };
  // The program's changes in the order it made them; Last numbers the last of them.
  const apply = (changes, last) => {
    for (const c of changes) change(...c);
    applied = last;
  };
  const send = (g, i, submitter) => {
    const form = current(g, i);
    if (!form || form.localName !== 'form') return false;
    if (submitter) {
      const field = document.createElement('input');
      field.type = 'hidden'; field.name = submitter[0]; field.value = submitter[1];
      form.appendChild(field);
    }
    HTMLFormElement.prototype.submit.call(form);
    return true;
  };
  const report = (kind, target, extra) => {
    const s = snapshot(undefined, true), i = elements.indexOf(target);
    if (i >= 0) globalThis[BINDING](JSON.stringify(Object.assign({t: token, k: kind, i, s}, extra)));
  };
  // Only the top frame's acts are the program's to see: a frame reports nothing, and
  // holds back no submit that nobody would send on.
  if (window === top) {
    // A submit is the person's only when it comes of the person's act that the browser
    // is handling: a click on the button that submits, or Enter in a field of the form
    // (whose keypress submits, at times through a click on the form's default button).
    // The act lasts until the browser's task ends, so a page script's submit
    // (requestSubmit() too, whose event the browser trusts) is neither reported nor
    // held. Listening first, in the capture phase, no page listener hides an act.
    let act = null;
    const acted = what => {
      act = what;
      setTimeout(() => { if (act === what) act = null; });
    };
    addEventListener('click', ev => {
      if (ev.isTrusted) acted({submitter: ev.target.closest ? ev.target.closest('button, input') : null});
    }, true);
    addEventListener('keypress', ev => {
      if (ev.isTrusted && ev.key === 'Enter') acted({form: ev.target.form || null});
    }, true);
    const byPerson = ev => {
      const last = act;
      act = null;
      return !!last && (last.submitter ? ev.submitter === last.submitter : last.form === ev.target);
    };
    // Whether the form, sent on as the program sends it (submit(), which takes no
    // button's overrides), loads its answer in this frame: it is not a dialog's, and its
    // target (the form's, else the page's base target) names no other frame or window.
    const loadsHere = form => {
      if (form.method === 'dialog') return false;
      const base = document.querySelector('base[target]');
      const target = form.hasAttribute('target') ? form.getAttribute('target') : base ? base.getAttribute('target') : '';
      return ['', '_self', '_top', '_parent'].includes(target.trim().toLowerCase());
    };
    // The program's own send (submit()) fires no submit event, so every trusted one here
    // is a new act to judge.
    addEventListener('submit', ev => {
      if (!ev.isTrusted || !byPerson(ev)) return;
      const handled = ev.defaultPrevented;
      if (!handled) ev.preventDefault();
      const b = ev.submitter && ev.submitter.name ? [ev.submitter.name, ev.submitter.value] : null;
      report('submit', ev.target, {h: handled, b, n: loadsHere(ev.target)});
    });
    // The program answers a right click on a password field with its own menu, shown
    // in place of the browser's.
    addEventListener('contextmenu', ev => {
      if (!ev.isTrusted) return;
      if (ev.target.localName === 'input' && ev.target.type === 'password') ev.preventDefault();
      report('contextmenu', ev.target, {});
    }, true);
    const seen = () => globalThis[BINDING](JSON.stringify({t: token, k: 'seen', v: document.visibilityState === 'visible'}));
    document.addEventListener('visibilitychange', ev => { if (ev.isTrusted) seen(); });
    // Each document says how it starts: the one before may have reported itself hidden
    // as it went.
    seen();
  }
  globalThis.__pellix = {snapshot, apply, send, stage, take};
})();
