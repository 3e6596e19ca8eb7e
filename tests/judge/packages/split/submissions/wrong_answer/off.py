n = int(input())
print(n, 1 if n > 50 else 0)
