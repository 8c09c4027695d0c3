// The recipe of docs/data.md for data that do not fit in memory, run as printed:
//
//   node summary_sql.mjs DOCUMENT QUOR WORK
//
// reads the SQL GROUP BY from the document's section "Data that do not fit in
// memory", runs it in DuckDB (npm package @duckdb/node-api, installed into
// WORK on first use) over 10^6 generated rows with a BY variable g (1,000
// sorted groups), a CLASS variable c (1, 2; unbalanced) and the analysis
// variables x and y, writes its result with COPY ... (HEADER) as the document
// says, and runs the same BORVA step with quor on the summary CSV and on the
// raw CSV. The tables of both runs (--json) must agree: the statistics,
// limits of the mean, t tests and equality test, cell by cell, to a relative
// 1e-9 (see `close` below); only the limits of a single sample's standard
// deviation are missing from the summary run. The same is done for one
// sample, with `c` dropped from the SQL as the document says. Prints one
// line per check and "N passed, N failed" at the end; exits 1 on a failure
// (keeping its files in WORK).
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve as absolute } from 'node:path';
import { pathToFileURL } from 'node:url';

if (process.argv.length !== 5) {
  console.error('usage: node summary_sql.mjs DOCUMENT QUOR WORK');
  process.exit(2);
}
const [documentPath, quor, work] = process.argv.slice(2).map(p => absolute(p));
mkdirSync(work, { recursive: true });

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) ++passed; else ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok || !detail ? '' : ': ' + detail}`);
  return ok;
}
function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  // The data and documents (about 80 MB) are kept only to look into a failure.
  if (!failed)
    for (const f of ['observations.csv', 'summary.csv', 'summary_one.csv', 'raw_two.json', 'summary_two.json',
                     'raw_one.json', 'summary_one.json'])
      rmSync(join(work, f), { force: true });
  process.exit(failed ? 1 : 0);
}
function stop(message) {  // a failure after which nothing else can be checked
  check(false, message);
  finish();
}

// The SQL: the first indented block (four spaces) after the section's
// heading and before the next heading, with the indent taken off.
function documentSql(path) {
  const lines = readFileSync(path, 'utf8').split('\n');
  const start = lines.findIndex(l => /^#+ Data that do not fit in memory\s*$/.test(l));
  if (start < 0) stop(`${path} has no section "Data that do not fit in memory"`);
  const block = [];
  for (let i = start + 1; i < lines.length && !/^#/.test(lines[i]); ++i) {
    if (lines[i].startsWith('    ')) block.push(lines[i].slice(4));
    else if (block.length) break;
  }
  if (!block.length || !/^\s*SELECT\b/i.test(block[0]))
    stop(`the section "Data that do not fit in memory" of ${path} holds no indented SQL block starting with SELECT`);
  return block.join('\n');
}

// DuckDB from WORK/node_modules, installed there from the npm registry when
// it is not yet (one version, so that every tree runs the same engine).
const duckdbPackage = '@duckdb/node-api@1.5.6-r.1';
async function loadDuckDB() {
  const require = createRequire(join(work, 'package.json'));
  const resolve = () => { try { return require.resolve('@duckdb/node-api'); } catch { return null; } };
  if (!resolve()) {
    const npm = spawnSync('npm', ['install', '--prefix', work, '--no-audit', '--no-fund', '--no-save',
                                  '--fetch-retries=1', '--fetch-timeout=60000', duckdbPackage],
                          { encoding: 'utf8' });
    if (npm.error || npm.status !== 0 || !resolve())
      stop(`cannot install ${duckdbPackage} into ${work} from the npm registry (this test needs it once per ` +
           `build tree): ${npm.error ? npm.error.message : (npm.stderr || '').trim().split('\n').slice(0, 4).join(' | ')}`);
  }
  return import(pathToFileURL(resolve()).href);
}

// 10^6 rows in 1,000 sorted BY groups of 1,000, c = 2 for about 45% of the
// rows; x has a class difference of -0.08 to 0.08 by group, y a standard
// deviation in class 2 up to 1.3 times that of class 1, so that the t tests
// and folded F tests range from nothing to p near 1e-8. A 32-bit generator
// (mulberry32) keeps the data the same on every machine; the values are
// written to 6 decimals, which DuckDB and quor both read to the same doubles.
const kGroups = 1000, kPerGroup = 1000, kH0 = 5.025;
function generate(path) {
  let state = 20241216;
  const uniform = () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const counts = new Map();  // "g,c" and "g": rows, for the N cells
  const chunks = ['g,c,x,y\n'];
  for (let g = 1; g <= kGroups; ++g) {
    const rows = [], n = [0, 0, 0];
    for (let i = 0; i < kPerGroup; ++i) {
      const c = uniform() < 0.45 ? 2 : 1;
      const x = 5 + 0.00005 * g + (c === 2 ? 0.02 * ((g % 9) - 4) : 0) + (uniform() - 0.5);
      const y = 5 + 0.0001 * (g % 50) + (c === 2 ? 1 + 0.03 * (g % 11) : 1) * (uniform() + uniform() + uniform() - 1.5);
      rows.push(`${g},${c},${x.toFixed(6)},${y.toFixed(6)}\n`);
      ++n[c];
    }
    chunks.push(rows.join(''));
    counts.set(`${g},1`, n[1]).set(`${g},2`, n[2]).set(`${g}`, kPerGroup);
  }
  writeFileSync(path, chunks.join(''));
  return counts;
}

function runQuor(name, program) {
  const file = join(work, `${name}.qor`), json = join(work, `${name}.json`);
  writeFileSync(file, program);
  const run = spawnSync(quor, [file, '--data', work, '--graphics', 'off', '--json', json],
                        { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (run.error || run.status !== 0)
    stop(`quor ${name}: ${run.error ? run.error.message : `exit ${run.status}: ${run.stderr.trim()}`}`);
  const doc = JSON.parse(readFileSync(json, 'utf8'));
  if (doc.steps.length !== 1 || doc.steps[0].return_code !== 0)
    stop(`quor ${name}: step return code ${doc.steps.map(s => s.return_code)}`);
  // A table's columns are given by the first table of the document with its
  // columns_id; the later ones name that id only.
  const sets = new Map();
  const tables = doc.steps[0].outputs.filter(o => o.kind === 'table');
  for (const t of tables) {
    if (t.columns) sets.set(t.columns_id, t.columns);
    else t.columns = sets.get(t.columns_id);
  }
  return tables;
}

// Summation order differs (DuckDB adds in its own order, over parallel
// chunks, and so does quor), so the means and standard deviations differ in
// the last bits: relatively about n*eps, under 1e-13 for groups of 1,000
// values near 5 (3.7e-15 seen). Differences of class means and
// mean minus H0 cancel up to about 10^3 of that, and the t and F tails carry
// the result into p. A relative 1e-9 (absolute below 1) leaves room for that
// (the largest difference seen is 1.5e-12, in a t value) and still catches
// any wrong statistic: the population standard deviation in place of the
// sample one differs by 1/(2n), at least 5e-4 here.
const close = (a, b) => Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a));

// Every table of the raw run against the same table of the summary run:
// the same tables, BY values, rows and text cells, and close numbers. The
// limits of a single sample's standard deviation are not given from summary
// statistics, and are missing (null) there; a difference's are given.
function compare(label, raw, summary, counts, withClass) {
  const names = ts => ts.map(t => `${t.name}[${t.by.map(b => JSON.stringify(b)).join(' ')}]`).join(', ');
  if (!check(raw.length === summary.length && names(raw) === names(summary), `${label}: the same tables`,
             `raw ${raw.length}, summary ${summary.length}`))
    return;
  check(raw.length === kGroups * 2 * (withClass ? 4 : 3),
        `${label}: Statistics, ConfLimits, TTests${withClass ? ', Equality' : ''} for x and y in each of ${kGroups} BY groups`,
        `${raw.length} tables`);
  const kinds = new Set(raw.map(t => t.name));
  check(['Statistics', 'ConfLimits', 'TTests'].concat(withClass ? ['Equality'] : []).every(n => kinds.has(n)),
        `${label}: tables named`, [...kinds].join(', '));
  let mismatches = [], numbers = 0, missingAllowed = 0, nCells = 0, nWrong = [];
  for (let t = 0; t < raw.length; ++t) {
    const a = raw[t], b = summary[t];
    const columns = a.columns.map(c => c.name);
    if (columns.join() !== b.columns.map(c => c.name).join() || a.rows.length !== b.rows.length) {
      mismatches.push(`${a.name} #${t}: columns or row count`);
      continue;
    }
    const g = a.by.length ? String(a.by[0].value ?? a.by[0]) : '';
    for (let r = 0; r < a.rows.length; ++r) {
      const klass = columns.includes('Class') ? a.rows[r][columns.indexOf('Class')] : '';
      for (let k = 0; k < columns.length; ++k) {
        const x = a.rows[r][k], y = b.rows[r][k], where = `${a.name} #${t} row ${r} ${columns[k]}`;
        if (typeof x !== 'number') {
          if (x !== y) mismatches.push(`${where}: ${JSON.stringify(x)} against ${JSON.stringify(y)}`);
          continue;
        }
        if (y === null && /CLStdDev$/.test(columns[k]) && !/^Diff/.test(klass)) {
          ++missingAllowed;
          continue;
        }
        if (typeof y !== 'number' || !close(x, y)) mismatches.push(`${where}: raw ${x}, summary ${y}`);
        else ++numbers;
        if (a.name === 'Statistics' && columns[k] === 'N') {  // the generator's own count
          ++nCells;
          const want = counts.get(withClass ? `${g},${klass}` : g);
          if (x !== want) nWrong.push(`${where}: N ${x}, generated ${want}`);
        }
      }
    }
  }
  check(mismatches.length === 0, `${label}: every cell of the summary run is the raw run's (${numbers} numbers)`,
        `${mismatches.length} differ, first: ${mismatches.slice(0, 5).join('; ')}`);
  check(missingAllowed > 0, `${label}: the limits of a sample's standard deviation are left out from summary input`);
  check(nCells > 0 && nWrong.length === 0, `${label}: N of each BY group${withClass ? ' and class' : ''} is the generated count`,
        nCells ? nWrong.slice(0, 3).join('; ') : 'no N cells');
}

const sql = documentSql(documentPath);
// "Drop c for one-sample tests": from the select list, GROUP BY and ORDER BY.
const oneSampleSql = sql.replace(/\bg, c\b/g, 'g');
if ((sql.match(/\bg, c\b/g) || []).length !== 3)
  stop('the document\'s SQL does not name "g, c" in its select list, GROUP BY and ORDER BY (3 times)');

const counts = generate(join(work, 'observations.csv'));
const { DuckDBInstance } = await loadDuckDB();
const db = await DuckDBInstance.create(':memory:');
const connection = await db.connect();
const quote = s => `'${s.replace(/'/g, "''")}'`;
try {
  await connection.run(`CREATE TABLE observations AS SELECT * FROM read_csv(${quote(join(work, 'observations.csv'))}, ` +
                       `header = true, columns = {'g': 'INTEGER', 'c': 'INTEGER', 'x': 'DOUBLE', 'y': 'DOUBLE'})`);
  // As the document says: COPY (...) TO 'summary.csv' (HEADER).
  await connection.run(`COPY (${sql}) TO ${quote(join(work, 'summary.csv'))} (HEADER)`);
  await connection.run(`COPY (${oneSampleSql}) TO ${quote(join(work, 'summary_one.csv'))} (HEADER)`);
} catch (e) {
  stop(`DuckDB does not run the document\'s SQL: ${e.message}`);
}
check(true, 'DuckDB runs the document\'s SQL as printed, and with c dropped');
const head = readFileSync(join(work, 'summary.csv'), 'utf8').split('\n', 2);
check(head[0] === 'g,c,_STAT_,x,y', 'the summary CSV has the columns g, c, _STAT_, x, y', head[0]);

const step = (data, extra, by) => `BORVA DATA=${data}${extra};\n   BY g;\n${by}   VAR x y;\nRUN;\n`;
compare('two samples', runQuor('raw_two', step('observations', '', '   CLASS c;\n')),
        runQuor('summary_two', step('summary', '', '   CLASS c;\n')), counts, true);
compare('one sample', runQuor('raw_one', step('observations', ` H0=${kH0}`, '')),
        runQuor('summary_one', step('summary_one', ` H0=${kH0}`, '')), counts, false);
finish();
