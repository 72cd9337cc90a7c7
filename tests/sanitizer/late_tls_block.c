// A library with a small thread-local block: loaded late, with no static room left for it, the
// block comes from the allocator on its first use.
static __thread long late_tls_values[2];

long* TouchLateThreadLocal(void) {
  late_tls_values[0] = 1;
  return late_tls_values;
}
