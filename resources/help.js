// The help page's own actions, in a script world of their own: Run and
// Copy on R code blocks, a double-clicked word in code opens its help, and
// the word under the pointer asks for its hover card.
// Messages go to the window's bridge "vesk" over the web channel.
(function () {
  if (window.__veskHelp) return;
  window.__veskHelp = true;

  // A link of this page for a new window opens in this page instead, as
  // the click in the page's own frame it is: the window's new-window
  // request names no frame, so it counts no such request as the user's.
  // This script runs in the page's own frame only.
  function openHere(event) {
    if (!event.isTrusted || event.defaultPrevented) return;
    var link = event.target && event.target.closest ? event.target.closest('a[href]') : null;
    if (!link) return;
    var newWindow = (link.getAttribute('target') || '').toLowerCase() === '_blank' ||
                    event.button === 1 || event.ctrlKey || event.shiftKey || event.metaKey;
    if (!newWindow) return;
    event.preventDefault();
    location.href = link.href;
  }
  document.addEventListener('click', openHere, true);
  document.addEventListener('auxclick', function (event) { if (event.button === 1) openHere(event); }, true);
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.vesk;
    function post(message) { bridge.post(message); }

    var blocks = document.querySelectorAll('pre > code.language-R, pre > code.language-r, pre.r');
    blocks.forEach(function (block) {
      var pre = block.tagName === 'PRE' ? block : block.parentElement;
      if (pre.querySelector('.vesk-code-actions')) return;
      var code = block.textContent;
      var bar = document.createElement('div');
      bar.className = 'vesk-code-actions';
      [['Run', 'run'], ['Copy', 'copy']].forEach(function (entry) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = entry[0];
        button.className = 'vesk-' + entry[1];
        button.addEventListener('click', function (event) {
          event.preventDefault();
          event.stopPropagation();
          post({ action: entry[1], code: code });
        });
        bar.appendChild(button);
      });
      pre.appendChild(bar);
    });

    // Hover cards: the word of code or the link of R's page under the
    // pointer, with its box in viewport coordinates; the window waits.
    var nameChar = /[A-Za-z0-9._]/;
    var plainName = /^[A-Za-z.][A-Za-z0-9._]*$/;
    var hovered = null;
    function wordAt(x, y) {
      var target = document.elementFromPoint(x, y);
      if (!target || !target.closest || target.closest('.vesk-code-actions')) return null;
      var link = target.closest('a[href]');
      if (link && !link.closest('pre')) {
        var name = link.textContent.trim().replace(/\(\)$/, '');
        if (!plainName.test(name)) return null;
        var box = link.getBoundingClientRect();
        return { token: name, box: box, element: link };
      }
      if (!target.closest('code, pre')) return null;
      var range = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
      if (!range || !range.startContainer || range.startContainer.nodeType !== Node.TEXT_NODE) return null;
      var text = range.startContainer.textContent;
      var start = range.startOffset, end = range.startOffset;
      while (start > 0 && nameChar.test(text.charAt(start - 1))) start--;
      while (end < text.length && nameChar.test(text.charAt(end))) end++;
      var word = text.slice(start, end);
      if (!plainName.test(word) || /^\.+$/.test(word)) return null;
      var wordRange = document.createRange();
      wordRange.setStart(range.startContainer, start);
      wordRange.setEnd(range.startContainer, end);
      var rect = wordRange.getBoundingClientRect();
      // The caret lands beside a word the pointer is past.
      if (x < rect.left - 1 || x > rect.right + 1 || y < rect.top - 1 || y > rect.bottom + 1) return null;
      return { token: word, box: rect, element: range.startContainer, start: start };
    }
    function same(a, b) {
      return a && b && a.token === b.token && a.element === b.element && a.start === b.start;
    }
    document.addEventListener('mousemove', function (event) {
      var found = wordAt(event.clientX, event.clientY);
      if (same(found, hovered)) return;
      if (found) {
        post({ action: 'hover', token: found.token, x: found.box.left, y: found.box.top,
               width: found.box.width, height: found.box.height });
      } else if (hovered) {
        post({ action: 'hoverEnd' });
      }
      hovered = found;
    });
    document.addEventListener('mouseleave', function () {
      if (hovered) post({ action: 'hoverEnd' });
      hovered = null;
    });
    window.addEventListener('scroll', function () {
      if (hovered) post({ action: 'hoverEnd' });
      hovered = null;
    }, true);

    document.addEventListener('dblclick', function (event) {
      var target = event.target;
      if (!target || !target.closest || !target.closest('code, pre')) return;
      if (target.closest('.vesk-code-actions')) return;
      var word = String(window.getSelection() || '').trim();
      if (/^[A-Za-z.][A-Za-z0-9._]*$/.test(word)) post({ action: 'open', token: word });
    });
  });
})();
