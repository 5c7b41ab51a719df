// The runs page, kept current: every 2 s the runs of this page's filters are asked from
// /api/runs, and when they differ from those shown the table body is drawn again with the
// texts the server's table gives. Everything is set as text, never parsed as HTML.
// The asking is a fetch: the page's Content-Security-Policy must allow connect-src 'self'
// (default-src 'none' alone blocks it, and the table then stays as loaded).
(function () {
  "use strict";

  var table = document.getElementById("runs");
  if (!table || !window.fetch) return;
  var body = table.tBodies[0];
  var PERIOD_MS = 2000;
  var PER_PAGE = 50;

  // The filters and page the page was asked with; nothing else of the address is passed on.
  var asked = new URLSearchParams(window.location.search);
  var query = new URLSearchParams();
  ["uid", "bench", "from", "to", "page"].forEach(function (name) {
    var value = asked.get(name);
    if (value) query.set(name, value);
  });
  query.set("limit", String(PER_PAGE));
  var url = "/api/runs?" + query.toString();

  // The columns as the server heads them: their classes and headings.
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells, 1);
  var columns = heads.map(function (th) {
    return { className: th.className, label: th.textContent };
  });

  // Degrees as C's "%.2f" gives them: toFixed rounds a tie away from zero, printf to even,
  // and the tag's scales make ties (multiples of 1/8) common.
  function fixed2(x) {
    var hundredths = x * 100;
    if (Number.isInteger(x * 8) && Math.abs(hundredths % 1) === 0.5) {
      var below = Math.floor(hundredths);
      return ((below % 2 === 0 ? below : below + 1) / 100).toFixed(2);
    }
    return x.toFixed(2);
  }
  function celsius(value) {
    return typeof value === "number" ? fixed2(value) : "-";
  }
  // "2026-01-05T10:00:00+01:00" (the server's local time) as the list shows it.
  function listDate(iso) {
    return typeof iso === "string" && iso.length >= 16 ? iso.slice(0, 10) + " " + iso.slice(11, 16) : "-";
  }
  function texts(run) {
    return [
      String(run.run),
      String(run.uid),
      listDate(run.start_date),
      String(run.reads),
      listDate(run.last_read),
      String(run.samples),
      celsius(run.min_celsius),
      celsius(run.max_celsius),
      String(run.bench)
    ];
  }

  function rowOf(run, ticked, arrived) {
    var tr = document.createElement("tr");
    var number = String(run.run);
    tr.setAttribute("data-run", number);
    if (arrived) tr.className = "arrived";
    var pick = document.createElement("td");
    pick.className = "pick";
    var box = document.createElement("input");
    box.type = "checkbox";
    box.name = "runs";
    box.value = number;
    box.checked = ticked;
    box.setAttribute("aria-label", "Compare run " + number);
    pick.appendChild(box);
    tr.appendChild(pick);
    texts(run).forEach(function (text, i) {
      var td = document.createElement("td");
      td.className = columns[i] ? columns[i].className : "";
      if (columns[i]) td.setAttribute("data-label", columns[i].label);
      if (i === 0) {
        var a = document.createElement("a");
        a.href = "/runs/" + encodeURIComponent(number);
        a.textContent = text;
        td.appendChild(a);
      } else {
        td.textContent = text;
      }
      tr.appendChild(td);
    });
    return tr;
  }

  function emptyRow() {
    var tr = document.createElement("tr");
    tr.className = "empty";
    var td = document.createElement("td");
    td.colSpan = columns.length + 1;
    td.textContent = table.getAttribute("data-empty") || "";
    tr.appendChild(td);
    return tr;
  }

  function shownKey() {
    return Array.prototype.map.call(body.querySelectorAll("tr[data-run]"), function (tr) {
      return tr.getAttribute("data-run") + ":" +
        Array.prototype.slice.call(tr.cells, 1).map(function (td) { return td.textContent; }).join("|");
    }).join("\n");
  }
  function runsKey(runs) {
    return runs.map(function (run) { return run.run + ":" + texts(run).join("|"); }).join("\n");
  }

  function draw(runs) {
    if (runsKey(runs) === shownKey()) return;
    var ticked = {};
    var known = {};
    Array.prototype.forEach.call(body.querySelectorAll("tr[data-run]"), function (tr) {
      known[tr.getAttribute("data-run")] = true;
      var box = tr.querySelector("input[type=checkbox]");
      if (box && box.checked) ticked[box.value] = true;
    });
    var rows = document.createDocumentFragment();
    runs.forEach(function (run) {
      var number = String(run.run);
      rows.appendChild(rowOf(run, !!ticked[number], !known[number]));
    });
    if (!runs.length) rows.appendChild(emptyRow());
    while (body.firstChild) body.removeChild(body.firstChild);
    body.appendChild(rows);
  }

  var busy = false;
  function poll() {
    if (busy) return;
    busy = true;
    fetch(url, { credentials: "same-origin", cache: "no-store", headers: { Accept: "application/json" } })
      .then(function (response) { return response.ok ? response.json() : null; })
      .then(function (data) {
        var runs = Array.isArray(data) ? data : data && Array.isArray(data.runs) ? data.runs : null;
        if (runs) draw(runs);
      })
      .catch(function () { /* the next poll tries again */ })
      .then(function () { busy = false; });
  }
  window.setInterval(poll, PERIOD_MS);
})();
