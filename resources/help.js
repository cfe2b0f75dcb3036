// The help page's own actions, in a script world of their own: Run and
// Copy on R code blocks, and a double-clicked word in code opens its help.
// Messages go to the window's bridge "vesk" over the web channel.
(function () {
  if (window.__veskHelp) return;
  window.__veskHelp = true;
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

    document.addEventListener('dblclick', function (event) {
      var target = event.target;
      if (!target || !target.closest || !target.closest('code, pre')) return;
      if (target.closest('.vesk-code-actions')) return;
      var word = String(window.getSelection() || '').trim();
      if (/^[A-Za-z.][A-Za-z0-9._]*$/.test(word)) post({ action: 'open', token: word });
    });
  });
})();
