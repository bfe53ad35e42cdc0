// The floor of the page's start: the same start-up call, then one heading,
// without the page's modules.
const answer = await window.__KELVARA__.invoke('call', { cmd: 'bootstrap', args: {} });
const heading = document.createElement('h1');
heading.textContent = answer && answer.root ? 'Drive' : 'Setup';
document.getElementById('app').append(heading);
