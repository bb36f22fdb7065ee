// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' script: the benches page refreshes its table, a bench page
// draws its plot (zoom: drag across it), while the browser still reads the
// rows below it. No inline script: the pages'
// Content-Security-Policy allows only this file and Chart.js.
'use strict';

const kRefreshMs = 3000;
const kColours = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b'];

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text === null || text === undefined ? '' : String(text);
  if (className) td.className = className;
  return td;
}

async function refreshBenches(table) {
  const lang = document.body.dataset.lang;
  let benches;
  try {
    const response = await fetch('/api/benches', { cache: 'no-store' });
    if (!response.ok) return;
    benches = await response.json();
  } catch (e) {
    return;  // the server is away for a moment; the next turn tries again
  }
  const body = document.createElement('tbody');
  for (const bench of benches) {
    const row = body.insertRow();
    row.className = bench.state;
    const link = document.createElement('a');
    const query = new URLSearchParams({ name: bench.bench, lang: lang });
    link.href = '/bench?' + query.toString();
    link.textContent = bench.bench;
    row.insertCell().appendChild(link);
    let state = table.dataset[bench.state];
    if (bench.since) state += ' ' + table.dataset.since + ' ' + bench.since;
    cell(row, state, 'state');
    for (const key of ['meter', 'file', 'last_time', 'value', 'unit', 'today']) cell(row, bench[key]);
  }
  table.replaceChild(body, table.tBodies[0]);
  document.getElementById('no-benches').hidden = benches.length > 0;
  document.body.dataset.refreshed = String(Number(document.body.dataset.refreshed || 0) + 1);
}

function two(n) { return String(n).padStart(2, '0'); }

function timeText(ms, withDate) {
  const d = new Date(ms);
  const time = two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  return withDate ? d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' + time : time;
}

function inputTime(ms) { return timeText(ms, true).replace(' ', 'T'); }

async function drawPlot(canvas) {
  // As the page's preload asked for it, so that the browser hands that answer
  // over (the server tells the browser not to keep it).
  const response = await fetch(canvas.dataset.series);
  if (!response.ok) return;
  const data = await response.json();
  const manyDays = data.to - data.from > 24 * 3600 * 1000;
  const chart = new Chart(canvas, {
    type: 'line',
    data: {
      datasets: data.series.map((series, i) => ({
        label: series.label,
        data: series.points.map(p => ({ x: p[0], y: p[1] })),
        borderColor: kColours[i % kColours.length],
        backgroundColor: kColours[i % kColours.length],
        borderWidth: 2,
        pointRadius: series.points.length > 60 ? 0 : 2,
        spanGaps: false,
      })),
    },
    options: {
      animation: false,
      maintainAspectRatio: false,
      parsing: false,
      normalized: true,
      scales: {
        x: { type: 'linear', min: data.from, max: data.to,
             ticks: { callback: value => timeText(value, manyDays), maxRotation: 0 } },
      },
      plugins: { tooltip: { callbacks: { title: items => timeText(items[0].parsed.x, true) } } },
    },
  });
  // Zoom: the range dragged across becomes the page's range.
  let start = null;
  canvas.addEventListener('mousedown', e => { start = e.offsetX; });
  canvas.addEventListener('mouseup', e => {
    if (start === null || Math.abs(e.offsetX - start) < 5) { start = null; return; }
    const a = chart.scales.x.getValueForPixel(Math.min(start, e.offsetX));
    const b = chart.scales.x.getValueForPixel(Math.max(start, e.offsetX));
    start = null;
    document.getElementById('from').value = inputTime(a);
    document.getElementById('to').value = inputTime(b);
    document.getElementById('range').submit();
  });
  performance.mark('plotted');
  document.body.dataset.plotted = String(data.series.length);
}

// Each page places this script after the elements it works on.
{
  const benches = document.getElementById('benches');
  if (benches) setInterval(() => refreshBenches(benches), kRefreshMs);
  const plot = document.getElementById('plot');
  if (plot) drawPlot(plot);
}
